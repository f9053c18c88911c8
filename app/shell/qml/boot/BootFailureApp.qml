import QtQuick
import QtQuick.Controls
import Vosk 1.0

// Shown instead of the application when the start failed: what happened, and a retry and a
// reset of local data. Texts come from the controller (the system's language, else English).
Rectangle {
    id: screen
    required property BootstrapFailureApp app

    readonly property color background: "#F5F7FA"
    readonly property color textPrimary: "#1A1F2B"
    readonly property color textSecondary: "#5F6B7A"
    readonly property color primary: "#2F6BFF"

    anchors.fill: parent
    color: background

    Column {
        id: content
        objectName: "content"
        anchors.centerIn: parent
        width: Math.min(420, screen.width - 64)
        spacing: 16

        Rectangle {
            objectName: "logo"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            radius: 24
            color: screen.primary
            Text {
                anchors.centerIn: parent
                text: "V"
                color: "white"
                font.pixelSize: 56
                font.weight: Font.Bold
            }
        }

        Text {
            objectName: "wordmark"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: screen.app.text("brand.wordmark")
            color: screen.textPrimary
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }

        Text {
            objectName: "body"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.app.resetDone ? screen.app.text("boot.resetDone") : screen.app.text("boot.bootstrapFailed.body")
            color: screen.textSecondary
            font.pixelSize: 14
        }

        Text {
            objectName: "errorType"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 4
            elide: Text.ElideRight
            text: screen.app.errorType
            color: screen.textSecondary
            font.pixelSize: 12
        }

        Column {
            width: parent.width
            spacing: 12
            visible: !screen.app.busy

            Button {
                objectName: "retryButton"
                width: parent.width
                highlighted: true
                text: screen.app.text("boot.retry")
                onClicked: screen.app.retry()
            }
            Button {
                objectName: "resetButton"
                width: parent.width
                flat: true
                text: screen.app.text("boot.resetData")
                onClicked: screen.app.resetLocalData()
            }
        }

        BusyIndicator {
            objectName: "spinner"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            visible: screen.app.busy
            running: screen.app.busy
        }
    }

    Dialog {
        id: confirmDialog
        objectName: "confirmDialog"
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: screen.app.text("boot.resetData.confirmTitle")

        Label {
            width: Math.min(360, screen.width - 96)
            wrapMode: Text.Wrap
            text: screen.app.text("boot.resetData.confirmBody")
        }

        footer: DialogButtonBox {
            standardButtons: DialogButtonBox.Cancel
            Button {
                objectName: "confirmResetButton"
                text: screen.app.text("boot.resetData")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }

        // Any way of closing that is not the confirm button answers "no".
        onClosed: screen.app.answerConfirm(result === Dialog.Accepted)
    }

    Connections {
        target: screen.app
        function onConfirmRequested() {
            confirmDialog.result = Dialog.Rejected
            confirmDialog.open()
        }
    }
}
