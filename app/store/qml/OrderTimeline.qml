import QtQuick
import Vosk
import Vosk.Shell
import "StoreIcons.js" as SI

// The steps of an order, each a dot with a ring (hollow while pending) joined by a connector.
SectionCard {
    id: root
    property var steps: []
    icon: SI.history
    titleKey: "order.detail.timeline"
    Repeater {
        model: root.steps
        Item {
            id: step
            readonly property bool pending: modelData.state === "pending"
            readonly property bool canceled: modelData.state === "canceled"
            readonly property color dotColor: canceled ? AppPalette.textSecondary : pending ? AppPalette.warning : AppPalette.success
            width: parent.width
            height: stepText.implicitHeight + (index < root.steps.length - 1 ? 16 : 0)
            Rectangle {
                id: dot
                x: 2
                y: 4
                width: 10
                height: 10
                radius: 5
                color: step.pending ? AppPalette.surface : step.dotColor
                border.width: 2
                border.color: step.dotColor
            }
            Rectangle {
                visible: index < root.steps.length - 1
                x: dot.x + dot.width / 2 - 0.5
                anchors.top: dot.bottom
                anchors.topMargin: 3
                anchors.bottom: parent.bottom
                anchors.bottomMargin: -2
                width: 1
                color: AppPalette.alpha(AppPalette.textSecondary, 0.3)
            }
            Column {
                id: stepText
                x: 24
                width: parent.width - 24
                spacing: 2
                AppText {
                    width: parent.width
                    text: (Tr.revision, Tr.tr(modelData.titleKey))
                    color: step.pending ? AppPalette.textSecondary : AppPalette.textPrimary
                    size: 14
                    font.weight: Font.DemiBold
                }
                AppText {
                    text: modelData.time
                    color: AppPalette.textSecondary
                    size: 12
                }
            }
        }
    }
}
