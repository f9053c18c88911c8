import QtQuick
import Vosk 1.0
import Vosk.Shell

// The application root: every page of the route stack inside the application frame (title
// bar, offline banner, clamped text scale, the overlay of dialogs, sheets and toasts). The
// host pushes the first route once the root exists; theme and language changes re-render
// every open page in place.
AppFrame {
    id: root
    objectName: "appRoot"
    anchors.fill: parent
}
