import QtQuick
import Vosk 1.0
import Vosk.Shell

// The first start's page until the introduction pages exist: the brand and the way on.
Rectangle {
    id: page
    color: AppPalette.background

    EmptyState {
        anchors.fill: parent
        icon: Icons.shield
        title: (Tr.revision, Tr.tr("onboarding.page1.title"))
        message: (Tr.revision, Tr.tr("onboarding.page1.body"))
        action: Component {
            PrimaryButton {
                objectName: "startButton"
                label: (Tr.revision, Tr.tr("onboarding.start"))
                action: function() { AppRoutes.finishOnboarding() }
            }
        }
    }
}
