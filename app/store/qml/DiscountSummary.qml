import QtQuick
import Vosk
import Vosk.Shell

// Where the account's discount comes from: the total (applied at checkout), the personal
// share and the membership's share with the membership's name.
Column {
    id: root
    property var sheet: null
    property var summary: ({})
    readonly property bool fromMembership: summary.fromMembership === true
    readonly property color totalTone: fromMembership ? (summary.accentEnd || AppPalette.accent) : AppPalette.brandPrimary
    spacing: 12
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 12
    readonly property real inner: width - 40

    AppText {
        width: root.inner
        horizontalAlignment: Text.AlignHCenter
        text: String(root.summary.total || 0) + "%"
        size: 40
        font.weight: Font.Bold
        color: root.totalTone
    }
    AppText {
        width: root.inner
        horizontalAlignment: Text.AlignHCenter
        text: (Tr.revision, Tr.tr("plans.discount.total.desc"))
        size: 13
        color: AppPalette.textSecondary
    }
    Rectangle {
        width: root.inner
        height: rows.implicitHeight + 28
        radius: 14
        color: AppPalette.alpha(AppPalette.textSecondary, 0.06)
        Column {
            id: rows
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 14
            Repeater {
                model: {
                    var list = []
                    if ((root.summary.personal || 0) > 0)
                        list.push({ icon: "\ue7fd", tone: AppPalette.primary, key: "plans.discount.personal", sub: "", pct: root.summary.personal })
                    if ((root.summary.membership || 0) > 0)
                        list.push({ icon: "\ue7af", tone: root.summary.accentEnd || AppPalette.accent, key: "plans.discount.membership",
                                    sub: root.summary.membershipFrom || "", pct: root.summary.membership })
                    return list
                }
                Item {
                    width: rows.width
                    height: 40
                    Rectangle {
                        id: tile
                        width: 32
                        height: 32
                        radius: 10
                        anchors.verticalCenter: parent.verticalCenter
                        color: AppPalette.alpha(modelData.tone, 0.14)
                        Icon { anchors.centerIn: parent; icon: modelData.icon; size: 18; color: modelData.tone }
                    }
                    Column {
                        anchors.left: tile.right
                        anchors.leftMargin: 10
                        anchors.right: pct.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        AppText { text: (Tr.revision, Tr.tr(modelData.key)); size: 14; color: AppPalette.textPrimary; font.weight: Font.DemiBold }
                        AppText {
                            visible: modelData.sub !== ""
                            width: parent.width
                            elide: Text.ElideRight
                            text: (Tr.revision, Tr.tr("plans.discount.membership.from", { plan: modelData.sub }))
                            size: 12
                            color: AppPalette.textSecondary
                        }
                    }
                    AppText {
                        id: pct
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: String(modelData.pct) + "%"
                        size: 16
                        font.weight: Font.Bold
                        color: modelData.tone
                    }
                }
            }
        }
    }
}
