#include "ReadableTexts.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHeaderView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextStream>
#include <QWidget>

#include <algorithm>

namespace vantrel::test {

namespace {

int drawnCount = 0;

// Keeps the texts drawn on it and nothing else.
class TextRecorder : public QPaintEngine
{
public:
    TextRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    QStringList texts;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    Type type() const override { return QPaintEngine::User; }
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { }
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override { }
    void drawPath(const QPainterPath &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override { }
};

// A device the size and resolution of the widget drawn on it, so its text is laid out as on
// the screen.
class TextRecordingDevice : public QPaintDevice
{
public:
    explicit TextRecordingDevice(const QWidget *widget)
        : m_widget(widget)
    {
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return qMax(1, m_widget->width());
        case PdmHeight:
            return qMax(1, m_widget->height());
        case PdmWidthMM:
            return qMax(1, m_widget->widthMM());
        case PdmHeightMM:
            return qMax(1, m_widget->heightMM());
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
            return m_widget->logicalDpiX();
        case PdmDpiY:
            return m_widget->logicalDpiY();
        case PdmPhysicalDpiX:
            return m_widget->physicalDpiX();
        case PdmPhysicalDpiY:
            return m_widget->physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget *m_widget;
    mutable TextRecorder m_engine;
};

QString normalized(QString text)
{
    for (QChar &c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar::Nbsp || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    text.remove(QChar::SoftHyphen);
    return text.simplified();
}

bool hasLetterOrDigit(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

void collect(QAccessibleInterface *node, QStringList &texts, int &budget, int depth)
{
    if (!node || !node->isValid() || budget <= 0 || depth > 40)
        return;
    --budget;
    for (const QAccessible::Text kind : { QAccessible::Name, QAccessible::Description, QAccessible::Value,
             QAccessible::Accelerator, QAccessible::Help }) {
        const QString text = node->text(kind);
        if (!text.isEmpty())
            texts << normalized(text);
    }
    if (QAccessibleTextInterface *text = node->textInterface())
        texts << normalized(text->text(0, text->characterCount()));
    const int children = node->childCount();
    for (int i = 0; i < children && budget > 0; ++i)
        collect(node->child(i), texts, budget, depth + 1);
}

// The texts a reader finds at and under the widget's node.
QStringList readableAt(QWidget *widget)
{
    QStringList texts;
    int budget = 4000;
    collect(QAccessible::queryAccessibleInterface(widget), texts, budget, 0);
    return texts;
}

// Each part of a drawn text around an ellipsis is found in one readable text.
bool foundIn(const QString &drawn, const QStringList &readable)
{
    QStringList parts = drawn.split(QChar(0x2026), Qt::SkipEmptyParts);
    for (QString &part : parts)
        part = part.trimmed();
    parts.removeAll(QString());
    return std::any_of(readable.cbegin(), readable.cend(), [&parts](const QString &text) {
        return std::all_of(parts.cbegin(), parts.cend(),
            [&text](const QString &part) { return text.contains(part, Qt::CaseInsensitive); });
    });
}

// The web engine draws its pages in its own way; a reader reads them through the page.
bool insideWebView(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->inherits("QWebEngineView") || w->inherits("QQuickWidget"))
            return true;
    }
    return false;
}

QString nameOf(const QWidget *widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    if (const QWidget *parent = widget->parentWidget())
        name += QStringLiteral(" in ") + QString::fromLatin1(parent->metaObject()->className());
    return name;
}

} // namespace

QList<UnreadableText> unreadableTexts(QWidget *window)
{
    drawnCount = 0;
    QList<UnreadableText> findings;
    QList<QWidget *> widgets { window };
    widgets += window->findChildren<QWidget *>();
    for (QWidget *widget : std::as_const(widgets)) {
        if (!widget->isVisible() || widget->window() != window || widget->size().isEmpty() || insideWebView(widget))
            continue;
        TextRecordingDevice device(widget);
        widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        QStringList drawn;
        for (const QString &text : device.texts()) {
            const QString cleaned = normalized(text);
            if (hasLetterOrDigit(cleaned) && !drawn.contains(cleaned))
                drawn << cleaned;
        }
        if (drawn.isEmpty())
            continue;
        drawnCount += int(drawn.size());
        const QStringList own = readableAt(widget);
        QStringList near;
        bool nearRead = false;
        for (const QString &text : std::as_const(drawn)) {
            if (foundIn(text, own))
                continue;
            if (!nearRead && widget->parentWidget() && widget != window) {
                // A header's sections are read as the header cells of its view.
                QWidget *parent = widget->parentWidget();
                if (qobject_cast<QHeaderView *>(parent) && parent->parentWidget())
                    parent = parent->parentWidget();
                near = readableAt(parent);
                nearRead = true;
            }
            if (!foundIn(text, near))
                findings.append({ nameOf(widget), text });
        }
    }
    return findings;
}

int lastDrawnTextCount()
{
    return drawnCount;
}

QString describe(const QList<UnreadableText> &findings)
{
    QString text;
    QTextStream out(&text);
    for (const UnreadableText &finding : findings)
        out << "    " << finding.widget << ": \"" << finding.text << "\"\n";
    return text;
}

} // namespace vantrel::test
