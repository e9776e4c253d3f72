import QtQuick

// An editable tag over the caller's text; its colour is kept for the caller.
AutoWidthTextFieldView {
    property color bkgcolor
}
