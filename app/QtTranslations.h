#pragma once

class QTranslator;

// Qt's own texts (the standard menus of the inputs, the buttons of message
// boxes and dialogs) in Russian, as the rest of the program: installs Qt's
// Russian translation into the application. The translator belongs to the
// application; nullptr, and Qt's own English, when the translation is not
// installed on the system.
QTranslator* installQtTranslations();
