#pragma once
// The user guide: six fixed pages shown in a sheet over the main window, paged forward with one
// button ("Next", then "Get Started", which closes it), the position shown as dots. Showing it
// notes in the defaults that the guide has been seen. Each opening starts on the first page.

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantrel {

class UserGuideView : public QDialog
{
    Q_OBJECT
public:
    explicit UserGuideView(QWidget *parent = nullptr);

    int currentPage() const { return m_page; }
    QPushButton *nextButton() const { return m_next; }
    QString pageTitle() const;
    QStringList bulletTexts() const;
    // One dot per page.
    int dotCount() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showPage(int index);
    void next();

    int m_page = 0;
    QWidget *m_pageView = nullptr;
    QWidget *m_dots = nullptr;
    QPushButton *m_next = nullptr;
};

} // namespace vantrel
