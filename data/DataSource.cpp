/*
 * Forwards the signals of one dataset at a time, dropping the old dataset's connections before
 * making the new ones.
 */
#include "data/DataSource.h"

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::DataSource(Dataset* dataset, QObject* parent) : QObject(parent) {
    setDataSet(dataset);
}

void DataSource::setDataSet(Dataset* dataset) {
    // Setting the current dataset again changes nothing and emits nothing.
    if (m_dataset == dataset)
        return;
    disconnect(m_dataConnection);
    disconnect(m_stateConnection);
    m_dataset = dataset;
    if (dataset) {
        m_dataConnection = connect(dataset, &Dataset::dataChange, this, &DataSource::dataChange);
        m_stateConnection = connect(dataset, &Dataset::stateChange, this, &DataSource::stateChange);
    }
    emit dataChange(nullptr);
}
