import QtQuick
import QtQuick.Controls.Basic
import Vosk.Shell.Core

// The shared text field: filled with surfaceMuted, the label as placeholder until focused,
// then floating above the text; an accent outline while focused, a danger one with an error.
// One line unless given more (maxLines > 1): then it grows from minLines to maxLines and
// scrolls beyond. An obscured field always keeps one line.
Item {
    id: root
    property string text: ""
    property string label: ""
    property string hint: ""
    property string leadingIcon: ""
    property bool obscured: false
    property int maxLength: 32767
    property int minLines: 1
    property int maxLines: 1
    property string errorText: ""
    property color accent: AppPalette.primary
    property alias validator: field.validator
    property alias inputMethodHints: field.inputMethodHints
    property Component trailing: null
    readonly property bool multiLine: maxLines > 1 && !obscured
    readonly property Item editor: multiLine ? area : field
    readonly property bool focused: editor.activeFocus
    signal accepted()

    // TextEdit has no line-height setting: rows are the font's own line spacing.
    readonly property real lineHeight: Math.ceil(metrics.lineSpacing)
    readonly property real areaTop: floating.visible ? 26 : 16

    function forceActiveFocus() { editor.forceActiveFocus() }

    implicitWidth: 280
    implicitHeight: box.height + (errorLabel.visible ? errorLabel.implicitHeight + 4 : 0)
    // The field's box without its error line: what a button beside the field centres on.
    readonly property real boxHeight: box.height

    // The entered text's size, for both editors and the line height.
    FontMetrics { id: metrics; font.pixelSize: Math.round(14 * Typography.scale) }

    Rectangle {
        id: box
        width: parent.width
        height: root.multiLine
            ? root.areaTop + 16 + root.lineHeight * Math.max(root.minLines, Math.min(root.maxLines, area.lineCount))
            : 56
        radius: 12
        color: AppPalette.surfaceMuted
        border.width: root.errorText !== "" ? (root.focused ? 1.4 : 1) : (root.focused ? 1.4 : 0)
        border.color: root.errorText !== "" ? AppPalette.danger : root.accent

        // A press anywhere in the box (not only on the text lines) puts the cursor in the field.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onPressed: function(mouse) { root.forceActiveFocus(); mouse.accepted = false }
        }
        Icon {
            id: lead
            visible: root.leadingIcon !== ""
            icon: root.leadingIcon
            size: 20
            color: AppPalette.textSecondary
            x: 16
            y: root.multiLine ? 16 : (box.height - height) / 2
        }
        AppText {
            id: floating
            visible: root.focused && root.label !== ""
            text: root.label
            x: box.textX
            y: 6
            color: root.accent
            size: 12
            lineHeight: 1.3
        }
        readonly property real textX: lead.visible ? lead.x + lead.width + 12 : 16
        readonly property real textWidth: box.width - textX - 16 - (trailingLoader.item ? trailingLoader.width + 8 : 0)

        TextField {
            id: field
            visible: !root.multiLine
            x: box.textX
            width: box.textWidth
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: floating.visible ? 7 : 0
            background: null
            padding: 0
            color: AppPalette.textPrimary
            selectionColor: AppPalette.alpha(root.accent, 0.3)
            font.pixelSize: metrics.font.pixelSize
            echoMode: root.obscured ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            maximumLength: root.maxLength
            cursorDelegate: Rectangle { width: 2; color: root.accent; visible: field.cursorVisible }
            placeholderText: root.focused ? (root.hint !== "" ? root.hint : root.label) : root.label
            placeholderTextColor: AppPalette.alpha(AppPalette.textSecondary, root.focused ? 0.35 : 0.5)
            onAccepted: root.accepted()
            Component.onCompleted: text = root.text
            onTextChanged: if (!root.multiLine && root.text !== text) root.text = text
        }
        Flickable {
            id: scroller
            visible: root.multiLine
            x: box.textX
            y: root.areaTop
            width: box.textWidth
            height: box.height - root.areaTop - 16
            contentWidth: width
            contentHeight: area.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            // Keeps the cursor in view, with room around it, while typing past the last line.
            function ensureVisible(r) {
                if (contentY >= r.y) contentY = Math.max(0, r.y - 20)
                else if (contentY + height <= r.y + r.height) contentY = Math.min(contentHeight - height, r.y + r.height - height + 20)
            }
            TextArea {
                id: area
                width: scroller.width
                background: null
                padding: 0
                wrapMode: TextEdit.Wrap
                color: AppPalette.textPrimary
                selectionColor: AppPalette.alpha(root.accent, 0.3)
                font.pixelSize: metrics.font.pixelSize
                cursorDelegate: Rectangle { width: 2; color: root.accent; visible: area.cursorVisible }
                placeholderText: field.placeholderText
                placeholderTextColor: field.placeholderTextColor
                onCursorRectangleChanged: scroller.ensureVisible(cursorRectangle)
                Component.onCompleted: text = root.text
                onTextChanged: {
                    if (length > root.maxLength) remove(root.maxLength, length)
                    else if (root.multiLine && root.text !== text) root.text = text
                }
            }
        }
        Loader {
            id: trailingLoader
            sourceComponent: root.trailing
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    onTextChanged: {
        if (field.text !== text) field.text = text
        if (area.text !== text) area.text = text
    }
    AppText {
        id: errorLabel
        visible: root.errorText !== ""
        anchors.top: box.bottom
        anchors.topMargin: 4
        x: 16
        width: parent.width - 32
        text: root.errorText
        color: AppPalette.danger
        size: 12
        wrapMode: Text.Wrap
    }
}
