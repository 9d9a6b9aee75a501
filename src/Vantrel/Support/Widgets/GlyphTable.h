#pragma once
// One table of our own named symbols ("trash", "gearshape", ...): black 24 × 24 SVG drawings,
// rendered at a size and device pixel ratio in a colour. Every symbol table of the app is one
// of these, so its file holds only the drawings.
//
// A table may name the tables it borrows from, in order; a name is looked up in the table
// first, then in those. A name found nowhere is an error: it draws nothing (a null pixmap, or a
// transparent one when the last table of the chain is drawn by recolouring), is logged once, and
// is kept in missedNames() for tests. Pixmaps belong to the GUI thread; a table is built on
// first use.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>

namespace vantrel {

class GlyphTable
{
public:
    // How a black drawing takes the colour.
    enum class Tint {
        // Every drawn pixel takes it; the table's cut-outs are holes.
        fill,
        // Black takes it; white marks on filled shapes stay white.
        keepWhite,
        // The drawing's "#000" is replaced by it and drawn with its alpha; an unknown name gives
        // a transparent pixmap of the size.
        recolour,
    };

    // Adds drawings while a table is built.
    class Builder
    {
    public:
        // Path elements, wrapped in a 24 × 24 SVG document.
        void add(const char *name, const QByteArray &body);
        // What is cut out of the name's drawing (a hole showing the background), as path elements.
        void cut(const char *name, const QByteArray &body);

    private:
        friend class GlyphTable;
        explicit Builder(GlyphTable &table)
            : m_table(table)
        {
        }
        GlyphTable &m_table;
    };

    // The attributes of the usual 2-point outline and of a solid fill, for the drawings.
    static const QByteArray &outline();
    static const QByteArray &solid();

    GlyphTable(QString tableName, const std::function<void(Builder &)> &drawings,
        QList<const GlyphTable *> borrowsFrom = {}, Tint tint = Tint::fill);

    const QString &tableName() const { return m_name; }
    // Whether the table itself draws the name.
    bool draws(const QString &name) const { return m_drawings.contains(name); }
    // Whether the name resolves here or in a table borrowed from.
    bool has(const QString &name) const;
    // The names the table itself draws, sorted.
    QStringList names() const;

    QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio) const;
    QIcon icon(const QString &name, int size, const QColor &color, qreal devicePixelRatio) const;

    // "table: name" for every name asked of a table and found nowhere, in order, each once.
    static QStringList missedNames();

private:
    const GlyphTable *resolve(const QString &name) const;
    QPixmap draw(const QString &name, int size, const QColor &color, qreal devicePixelRatio) const;
    void reportMissing(const QString &name) const;

    QString m_name;
    QList<const GlyphTable *> m_borrowsFrom;
    Tint m_tint;
    QHash<QString, QByteArray> m_drawings;
    QHash<QString, QByteArray> m_cuts;
};

} // namespace vantrel
