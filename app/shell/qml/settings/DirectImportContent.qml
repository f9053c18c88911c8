import QtQuick
import Vosk
import Vosk.Shell

// The import dialog's field: many domains, one per line.
Item {
    id: root
    property QtObject editor: null
    implicitHeight: field.implicitHeight
    AppTextField {
        id: field
        objectName: "importField"
        width: parent.width
        label: root.editor ? root.editor.hint : ""
        minLines: 8
        maxLines: 10
        onTextChanged: if (root.editor) root.editor.text = text
        Component.onCompleted: forceActiveFocus()
    }
}
