import QtQuick
import Vosk.Shell.Core

// The page of "/login": the sign-in form over its route's LoginController (the route binding
// hands it in; without one the page stays empty).
Rectangle {
    id: page
    property var controller: null
    color: AppPalette.background
    focus: true

    Loader {
        anchors.fill: parent
        focus: true
        active: page.controller !== null && page.controller !== undefined
        sourceComponent: LoginForm { controller: page.controller }
    }
}
