import QtQuick
import Wemb.Ui
import Wemb.Shell

// The home page's place.
PlaceHolder {
    objectName: "home-page"
    required property Shell shell
}
