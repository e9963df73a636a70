#pragma once
// A one-line message window shown while something is prepared.
#include <QDialog>
#include <QPointer>

#include <string_view>

class QLabel;

namespace info {

class TfmMessage : public QDialog {
    Q_OBJECT
public:
    explicit TfmMessage(QWidget* owner = nullptr);

    void SetText(std::string_view text);
    void SetCaption(std::string_view text);
    // Paints the window at once.
    void Refresh();

    QLabel* Panel1;
};

extern QPointer<TfmMessage> fmMessage;

} // namespace info
