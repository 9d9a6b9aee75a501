#pragma once
// One pending attachment on the home composer: a 56 × 56 thumbnail (the preview cropped to
// fill, or the file-type symbol on a faint square), the file name under it shortened in the
// middle, and a round remove button sticking out of the top-right corner.

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace vantrel {

class HomeAttachmentChip : public QWidget
{
    Q_OBJECT
public:
    HomeAttachmentChip(const QString &fileName, const QString &icon, const std::optional<QImage> &preview,
        std::function<void()> onRemove, QWidget *parent = nullptr);

    QString fileName() const { return m_fileName; }
    QString shownName() const;
    QToolButton *removeButton() const { return m_remove; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF tileRect() const;

    QString m_fileName;
    QString m_icon;
    std::optional<QImage> m_preview;
    QToolButton *m_remove = nullptr;
};

} // namespace vantrel
