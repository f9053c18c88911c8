import QtQuick
import QtQuick.Controls
import Vosk 1.0
import Vosk.Shell

// Shown instead of the application when the start failed: what happened, and a retry and a
// reset of local data. Texts come from the controller (the system's language, else English).
Rectangle {
    id: screen
    required property BootstrapFailureApp app

    anchors.fill: parent
    color: AppPalette.background

    Column {
        id: content
        objectName: "content"
        anchors.centerIn: parent
        width: Math.min(420, screen.width - 64)
        spacing: 16

        AppLogo {
            objectName: "logo"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 96
        }

        AppText {
            objectName: "wordmark"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: screen.app.text("brand.wordmark")
            color: AppPalette.textPrimary
            size: 20
            font.weight: Font.DemiBold
        }

        AppText {
            objectName: "body"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.app.resetDone ? screen.app.text("boot.resetDone") : screen.app.text("boot.bootstrapFailed.body")
            color: AppPalette.textSecondary
            size: 14
        }

        AppText {
            objectName: "errorType"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 4
            elide: Text.ElideRight
            text: screen.app.errorType
            color: AppPalette.textSecondary
            size: 12
        }

        Column {
            width: parent.width
            spacing: 12
            visible: !screen.app.busy

            PrimaryButton {
                objectName: "retryButton"
                expand: true
                label: screen.app.text("boot.retry")
                action: function() { screen.app.retry() }
            }
            SecondaryButton {
                objectName: "resetButton"
                expand: true
                label: screen.app.text("boot.resetData")
                action: function() { screen.app.resetLocalData() }
            }
        }

        ArcSpinner {
            objectName: "spinner"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            visible: screen.app.busy
            color: AppPalette.primary
            strokeWidth: 2.4
            RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: screen.app.busy && Showing.shown }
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

        // The cancel label comes from the application's own table: the controls' built-in one
        // is English unless Qt's own translations are installed.
        footer: DialogButtonBox {
            Button {
                objectName: "confirmCancelButton"
                text: screen.app.text("common.cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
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
