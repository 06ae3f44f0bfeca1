#pragma once
// Source selection: the SANE devices found, by vendor, model and name; the one chosen becomes
// the source of later acquisitions.
#include <QDialog>
#include <QString>
#include <vector>

#include "scan/scan_messages.h"

class QListWidget;

namespace zapic {

struct TScanSource {
    QString Name, Vendor, Model, Type;
};

class TSourceDialog : public QDialog {
    Q_OBJECT
public:
    TSourceDialog(const std::vector<TScanSource>& sources, const QString& current, QWidget* parent = nullptr,
                  const TScanTextSource& texts = {});
    // The name of the chosen source; empty when none is selected.
    QString Chosen() const;

private:
    std::vector<TScanSource> sources_;
    QListWidget* list_ = nullptr;
};

} // namespace zapic
