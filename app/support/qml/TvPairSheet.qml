import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import "SupportIcons.js" as SI

// The pairing form (TvPairSheet): where to find the TV's address, the IP and port fields (filled with the
// last address) and "Connect". Enter in either field submits too.
Column {
    id: root
    property QtObject form: null
    spacing: 14

    Column {
        width: parent.width
        spacing: 8
        Repeater {
            model: [{ icon: SI.tv, key: "tv_push.hint_open_tv" }, { icon: SI.wifi, key: "tv_push.hint_same_wifi" }]
            Row {
                width: root.width
                spacing: 10
                Rectangle {
                    width: 28
                    height: 28
                    radius: 14
                    color: AppPalette.alpha(AppPalette.primary, 0.1)
                    Icon { anchors.centerIn: parent; icon: modelData.icon; size: 16; color: AppPalette.primary }
                }
                AppText {
                    width: root.width - 38
                    anchors.verticalCenter: parent.verticalCenter
                    text: (Tr.revision, Tr.tr(modelData.key))
                    color: AppPalette.textPrimary
                    size: 14
                    wrapMode: Text.Wrap
                }
            }
        }
    }
    AppText {
        width: parent.width
        text: (Tr.revision, Tr.tr("tv_push.ip_input_label"))
        color: AppPalette.textSecondary
        size: 13
        wrapMode: Text.Wrap
    }
    Row {
        width: parent.width
        spacing: 8
        AppTextField {
            id: ipField
            objectName: "tvIpField"
            width: parent.width - portField.width - connectButton.width - 16
            label: (Tr.revision, Tr.tr("tv_push.ip_hint"))
            hint: label
            text: root.form ? root.form.ip : ""
            validator: RegularExpressionValidator { regularExpression: /[0-9.]*/ }
            onTextChanged: if (root.form) root.form.ip = text
            onAccepted: if (root.form) root.form.submit()
        }
        AppTextField {
            id: portField
            objectName: "tvPortField"
            width: 96
            label: (Tr.revision, Tr.tr("tv_push.port_hint"))
            hint: label
            text: root.form ? root.form.port : ""
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            onTextChanged: if (root.form) root.form.port = text
            onAccepted: if (root.form) root.form.submit()
        }
        PrimaryButton {
            id: connectButton
            objectName: "tvConnect"
            anchors.verticalCenter: ipField.verticalCenter
            label: (Tr.revision, Tr.tr("tv_push.connect_manual"))
            busy: root.form ? root.form.submitting : false
            action: function() { if (root.form) root.form.submit() }
        }
    }
}
