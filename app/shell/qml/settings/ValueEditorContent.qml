import QtQuick
import Vosk
import Vosk.Shell

// The value editor's field: digits only, starting with the edited text, the hint while empty
// and the refused value's message under it.
Item {
    id: root
    property QtObject editor: null
    implicitHeight: field.implicitHeight
    AppTextField {
        id: field
        objectName: "valueField"
        width: parent.width
        text: root.editor ? root.editor.text : ""
        label: root.editor && root.editor.hint !== "" ? root.editor.hint : ""
        errorText: root.editor ? root.editor.error : ""
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,5}/ }
        inputMethodHints: Qt.ImhDigitsOnly
        onTextChanged: if (root.editor) root.editor.text = text
        Component.onCompleted: forceActiveFocus()
    }
}
