import QtQuick
import Vosk 1.0
import Vosk.Shell

// The page of "/splash": the brand, the boot's current step and, when the boot failed, what
// went wrong with copy, retry and (when offered) reset.
Rectangle {
    id: page
    objectName: "splashPage"
    required property BootOrchestrator orchestrator
    // Texts need the font system: the first frame shows the brand and the spinner, the step's
    // text fades in with the next one.
    property bool firstFrameShown: false
    // Out of the frame's own signal: the frame is presented, what waited for it comes next.
    function markFirstFrameShown() { firstFrameShown = true }
    Connections {
        target: page.Window.window
        enabled: !page.firstFrameShown
        function onFrameSwapped() { Qt.callLater(page.markFirstFrameShown) }
    }

    color: AppPalette.background

    Column {
        id: content
        objectName: "content"
        anchors.centerIn: parent
        width: Math.min(360, page.width - 64)

        AppLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 96
        }
        Item { width: 1; height: 20 }
        // The wordmark as artwork, as on the start screen: no font is needed for the brand.
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "image://brand/wordmark/" + Tr.locale + "/" + String(AppPalette.textPrimary).replace("#", "")
            sourceSize.height: 32
            Accessible.role: Accessible.StaticText
            // The translation tables load after the first frame.
            Accessible.name: page.firstFrameShown ? (Tr.revision, Tr.tr("brand.wordmark")) : ""
        }
        Item { width: 1; height: 48 }

        // While the boot runs: a spinner and the step, the text cross-fading when it changes.
        Column {
            objectName: "progress"
            visible: !page.orchestrator.failed
            width: parent.width
            spacing: 14
            ArcSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 24
                height: 24
                color: AppPalette.primary
                strokeWidth: 2.2
                // Turning from the second frame on: a running animation would pace the first one.
                RotationAnimator on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: page.firstFrameShown && Showing.shown }
            }
            Loader {
                width: parent.width
                active: page.firstFrameShown
                sourceComponent: Component {
                    AppText {
                        id: stepText
                        objectName: "stepText"
                        property string key: page.orchestrator.status
                        width: parent ? parent.width : 0
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: (Tr.revision, Tr.tr(key))
                        color: AppPalette.textSecondary
                        size: 14
                        opacity: 0
                        Component.onCompleted: fade.restart()
                        onKeyChanged: fade.restart()
                        SequentialAnimation {
                            id: fade
                            NumberAnimation { target: stepText; property: "opacity"; to: 0; duration: 130 }
                            NumberAnimation { target: stepText; property: "opacity"; to: 1; duration: 130 }
                        }
                    }
                }
            }
        }

        // After a failure: the step's text, the short detail with its copy action, retry, reset.
        Loader {
            width: parent.width
            active: page.orchestrator.failed
            function build() { if (active) setSource("SplashFailure.qml", { orchestrator: page.orchestrator }) }
            onActiveChanged: build()
            Component.onCompleted: build()
        }
    }
}
