import QtQuick
import Vosk
import Vosk.Shell

// Questions and answers about plans; one open at a time.
Column {
    id: root
    property var sheet: null
    property var items: []
    property int open: -1
    spacing: 4
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 12
    readonly property real inner: width - 40

    AppText {
        width: root.inner
        text: (Tr.revision, Tr.tr("plans.help.intro"))
        color: AppPalette.textSecondary
        size: 13
        wrapMode: Text.Wrap
        bottomPadding: 8
    }
    Repeater {
        model: root.items
        Column {
            id: item
            objectName: "help_" + index
            width: root.inner
            readonly property bool isOpen: root.open === index
            property real reveal: isOpen ? 1 : 0
            Behavior on reveal { NumberAnimation { duration: 260; easing.type: Easing.InOutQuad } }
            Item {
                width: parent.width
                height: Math.max(48, question.implicitHeight + 24)
                Icon { id: helpIcon; anchors.verticalCenter: parent.verticalCenter; icon: "\ue8fd"; size: 20; color: AppPalette.primary }
                AppText {
                    id: question
                    anchors.left: helpIcon.right
                    anchors.leftMargin: 10
                    anchors.right: expand.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: (Tr.revision, Tr.tr(modelData.q))
                    color: AppPalette.textPrimary
                    size: 14
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                Icon {
                    id: expand
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon: Icons.expandMore
                    size: 20
                    color: AppPalette.textSecondary
                    rotation: 180 * item.reveal
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.open = item.isOpen ? -1 : index
                }
            }
            Item {
                width: parent.width
                height: (answer.implicitHeight + 12) * item.reveal
                clip: true
                visible: height > 0
                AppText {
                    id: answer
                    x: 30
                    width: parent.width - 30
                    text: (Tr.revision, Tr.tr(modelData.a))
                    color: AppPalette.textSecondary
                    size: 13
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                }
            }
            DividerLine { width: parent.width }
        }
    }
}
