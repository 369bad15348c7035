#pragma once
#include "data/Dataset.h"
#include <QObject>
#include <QPointer>

// Links data-aware controls and detail queries to a dataset. Relays the
// dataset's dataChange and stateChange signals; switching the dataset emits
// dataChange(nullptr) so that controls show the new one.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    explicit DataSource(Dataset* dataset, QObject* parent = nullptr);

    void setDataSet(Dataset* dataset);
    Dataset* dataSet() const { return m_dataset; }

signals:
    void dataChange(const Field* field);
    void stateChange();

private:
    QPointer<Dataset> m_dataset;
    QMetaObject::Connection m_dataConnection;
    QMetaObject::Connection m_stateConnection;
};
