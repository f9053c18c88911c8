import QtQuick
import Vosk 1.0
import Vosk.Shell

// The page of a route whose screen is not built yet: its title over the shared empty state,
// with the way back when something lies below it.
Rectangle {
    id: page
    property string routeName: ""
    property string titleKey: ""
    color: AppPalette.background

    Row {
        id: header
        x: 16
        y: 12
        height: 40
        spacing: 12
        IconCircleButton {
            objectName: "backButton"
            visible: page.parent !== null && page.parent.depth > 1
            icon: Icons.chevronLeft
            tooltip: (Tr.revision, Tr.tr("common.close"))
            action: function() { AppRoutes.pop() }
        }
        AppText {
            objectName: "routeTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: (Tr.revision, Tr.tr(page.titleKey))
            color: AppPalette.textPrimary
            size: 18
            font.weight: Font.DemiBold
        }
    }
    EmptyState {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        title: (Tr.revision, Tr.tr("common.empty"))
    }
}
