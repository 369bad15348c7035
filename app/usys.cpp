#include "app/usys.h"
#include <QList>
#include <QPointer>

namespace {

QList<QPointer<QObject>>& applicationObjects() {
    static QList<QPointer<QObject>> objects;
    return objects;
}

} // namespace

void ownByApplication(QObject* object) {
    applicationObjects().append(object);
}

void destroyApplicationObjects() {
    // Later objects use earlier ones (every window uses the data module), so they go first.
    QList<QPointer<QObject>>& objects = applicationObjects();
    while (!objects.isEmpty())
        delete objects.takeLast().data();
}
