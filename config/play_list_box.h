#pragma once
// The playlist's list: entries kept in alphabetical order without regard to case, equal
// entries in the order they came, several selected at once.
#include <QListWidget>
#include <QStringList>

namespace zapic {

class TPlayListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TPlayListBox(QWidget* parent = nullptr);

    QStringList Items() const;
    int Count() const { return count(); }
    // Replaces the entries; they are sorted in.
    void SetItems(QStringList items);
    void Add(const QString& item);
    void AddItems(const QStringList& items);
    // Removes the selected entries in one update.
    void DeleteSelected();
    int SelCount() const;
    void SetItemHeight(int height);
};

// The list's order: case-insensitive.
bool PlayListLess(const QString& a, const QString& b);

} // namespace zapic
