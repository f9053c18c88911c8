import QtQuick
import Vosk
import Vosk.Shell

// A local nickname for a device; never sent to the service.
Column {
    id: root
    property var sheet
    property QtObject controller
    property string deviceId: ""
    property string error: ""
    property bool busy: false
    spacing: 16
    bottomPadding: 8
    leftPadding: 20
    rightPadding: 20

    AppTextField {
        id: name
        width: root.width - 40
        label: (Tr.revision, Tr.tr("devices.rename.label"))
        hint: (Tr.revision, Tr.tr("devices.rename.hint"))
        errorText: root.error
        text: root.controller ? root.controller.nicknameFor(root.deviceId) : ""
        onAccepted: name.editor.focus = false
    }
    PrimaryButton {
        width: root.width - 40
        expand: true
        busy: root.busy
        label: (Tr.revision, Tr.tr("common.save"))
        action: root.busy ? null : function() {
            name.editor.focus = false
            if (name.text.trim() === "") { root.error = Tr.tr("devices.rename.empty"); return }
            root.error = ""
            root.busy = true
            root.controller.saveNickname(root.deviceId, name.text, function(error) {
                root.busy = false
                if (error === "") { if (root.sheet) root.sheet.close(true) } else root.error = error
            })
        }
    }
}
