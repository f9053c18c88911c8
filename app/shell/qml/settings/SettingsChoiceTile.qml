import QtQuick
import Vosk
import Vosk.Shell

// A settings row whose value is one of `choices` ({value, label, description} with message
// keys); a tap opens the choice sheet, and picking an enabled row calls `changed(value)` after
// the sheet closed, also for the row already chosen. Values in `disabled` are faded and say
// they are not available.
SettingsTile {
    id: root
    property var choices: []
    property string value: ""
    property var disabled: []
    signal changed(string value)
    readonly property string valueLabel: {
        for (var i = 0; i < choices.length; ++i)
            if (choices[i].value === value) return (Tr.revision, Tr.tr(choices[i].label))
        return ""
    }
    tapAction: function() {
        var rows = []
        for (var i = 0; i < root.choices.length; ++i)
            rows.push({ value: root.choices[i].value, label: root.choices[i].label,
                        description: root.choices[i].description || "",
                        disabled: root.disabled.indexOf(root.choices[i].value) >= 0 })
        AppDialogs.sheet("qrc:/shell/qml/settings/ChoiceSheet.qml", root.title, { rows: rows, value: root.value }, false,
                         function(picked) { if (picked !== undefined && picked !== null) root.changed(String(picked)) })
    }
    trailing: Row {
        spacing: 2
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.valueLabel
            color: AppPalette.textSecondary
            size: 13
        }
        Icon { anchors.verticalCenter: parent.verticalCenter; icon: Icons.unfoldMore; size: 18; color: AppPalette.textSecondary }
    }
}
