import QtQuick
import Vosk 1.0
import Vosk.Shell

// The page of "/splash": the brand, the boot's current step and, when the boot failed, what
// went wrong with copy, retry and (when offered) reset.
Rectangle {
    id: page
    required property BootOrchestrator orchestrator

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
            Accessible.name: (Tr.revision, Tr.tr("brand.wordmark"))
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
                RotationAnimator on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: parent ? parent.visible : false }
            }
            Item {
                width: parent.width
                height: stepText.implicitHeight
                Text {
                    id: stepText
                    objectName: "stepText"
                    property string key: page.orchestrator.status
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: (Tr.revision, Tr.tr(key))
                    color: AppPalette.textSecondary
                    font.pixelSize: 14
                    onKeyChanged: fade.restart()
                    SequentialAnimation {
                        id: fade
                        NumberAnimation { target: stepText; property: "opacity"; to: 0; duration: 130 }
                        NumberAnimation { target: stepText; property: "opacity"; to: 1; duration: 130 }
                    }
                }
            }
        }

        // After a failure: the step's text, the short detail with its copy action, retry, reset.
        Column {
            objectName: "failure"
            visible: page.orchestrator.failed
            width: parent.width

            Text {
                objectName: "failedText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: (Tr.revision, Tr.tr(page.orchestrator.status))
                color: AppPalette.textPrimary
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Column {
                visible: page.orchestrator.errorSummary !== ""
                width: parent.width
                Item { width: 1; height: 12 }
                Text {
                    objectName: "detailText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    maximumLineCount: 5
                    elide: Text.ElideRight
                    text: page.orchestrator.errorSummary
                    color: AppPalette.textSecondary
                    font.pixelSize: 12
                    lineHeight: 1.3
                }
                TextLinkButton {
                    objectName: "copyButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: page.orchestrator.copied ? (Tr.revision, Tr.tr("boot.copied")) : (Tr.revision, Tr.tr("boot.copyError"))
                    action: function() { page.orchestrator.copyErrorDetails() }
                }
            }
            Item { width: 1; height: 20 }
            PrimaryButton {
                objectName: "retryButton"
                width: parent.width
                expand: true
                label: (Tr.revision, Tr.tr("boot.retry"))
                action: function() { page.orchestrator.retryPressed() }
            }
            Column {
                visible: page.orchestrator.offerReset
                width: parent.width
                Item { width: 1; height: 12 }
                SecondaryButton {
                    objectName: "resetButton"
                    width: parent.width
                    expand: true
                    label: (Tr.revision, Tr.tr("boot.resetData"))
                    action: function() { page.orchestrator.resetPressed() }
                }
            }
        }
    }
}
