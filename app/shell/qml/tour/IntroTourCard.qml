import QtQuick
import Vosk
import Vosk.Shell

// One step's card: the title, the explanation, the step's number, "Skip" (not on the last
// card) and "Next", or "Got it" on the last card.
Item {
    id: root
    objectName: "introCard"
    property string title: ""
    property string body: ""
    property int position: 0
    property bool isLast: false
    property var nextAction: null
    property var skipAction: null
    width: 280
    height: column.implicitHeight + 32

    SoftShadow {
        anchors.fill: face
        anchors.margins: -padding
        radius: 16
        blur: 16
        offsetY: 6
        color: Qt.rgba(0, 0, 0, 0.15)
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 16
        color: AppPalette.surface
    }
    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 0
        AppText {
            objectName: "cardTitle"
            width: parent.width
            wrapMode: Text.Wrap
            text: root.title
            color: AppPalette.textPrimary
            size: 17
            font.weight: Font.Bold
        }
        Item { width: 1; height: 8 }
        AppText {
            objectName: "cardBody"
            width: parent.width
            wrapMode: Text.Wrap
            text: root.body
            color: AppPalette.textSecondary
            size: 14
        }
        Item { width: 1; height: 16 }
        Item {
            width: parent.width
            height: 32
            AppText {
                objectName: "cardNumber"
                anchors.verticalCenter: parent.verticalCenter
                text: String(root.position + 1)
                color: AppPalette.textSecondary
                size: 12
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                TextLinkButton {
                    objectName: "skipButton"
                    visible: !root.isLast
                    anchors.verticalCenter: parent.verticalCenter
                    muted: true
                    label: (Tr.revision, Tr.tr("intro.skip"))
                    action: function() { if (root.skipAction) root.skipAction() }
                }
                Item {
                    objectName: "nextButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: nextLabel.implicitWidth + 28
                    height: 32
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        color: AppPalette.alpha(AppPalette.textPrimary, nextMouse.pressed ? 0.14 : 0.08)
                    }
                    AppText {
                        id: nextLabel
                        anchors.centerIn: parent
                        text: (Tr.revision, root.isLast ? Tr.tr("intro.done") : Tr.tr("intro.next"))
                        color: AppPalette.textPrimary
                        size: 14
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        id: nextMouse
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: if (root.nextAction) root.nextAction()
                    }
                }
            }
        }
    }
}
