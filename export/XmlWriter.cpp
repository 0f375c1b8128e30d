/*
 * Builds XML text from a tree in which each TXMLWriter owns its child elements and text leaves, in
 * insertion order, through unique_ptrs held in a variant vector. The Add helpers return a
 * reference to the new child, so callers can fill nested elements in place. Serialize then walks
 * the tree depth first: it writes an optional declaration, then the open tag, then each child one
 * level deeper, then the close tag.
 */
#include "export/XmlWriter.h"

namespace {

const QString Eol = QStringLiteral("\r\n");

QString indent(int depth) { return QString(2 * depth, QLatin1Char(' ')); }

// The end tag drops any attributes: "node id=\"3\"" ends as "</node>", while a tag without a blank
// stays whole.
QString endName(const QString& tag)
{
    const qsizetype blank = tag.indexOf(QLatin1Char(' '));
    return blank < 0 ? tag : tag.left(blank);
}

} // namespace

QString XmlEscape(const QString& text)
{
    // & is replaced first, so the ampersands of the entities added afterwards are not escaped a
    // second time.
    QString s = text;
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    s.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return s;
}

void TXMLWriter::Add(std::unique_ptr<TXMLWriter> child) { children_.emplace_back(std::move(child)); }

void TXMLWriter::Add(std::unique_ptr<TXMLWriterValue> child) { children_.emplace_back(std::move(child)); }

TXMLWriter& TXMLWriter::AddElement(const QString& name)
{
    auto child = std::make_unique<TXMLWriter>(name);
    // The reference is taken before the move. It stays valid because the vector holds the pointer,
    // not the element, so growing the vector never moves the child.
    TXMLWriter& ref = *child;
    Add(std::move(child));
    return ref;
}

TXMLWriterValue& TXMLWriter::AddValue(const QString& name, const QString& value, const QString& comment)
{
    auto child = std::make_unique<TXMLWriterValue>(name, value, comment);
    TXMLWriterValue& ref = *child;
    Add(std::move(child));
    return ref;
}

TXMLWriterValue& TXMLWriter::AddInt(const QString& name, int value, const QString& comment)
{
    return AddValue(name, QString::number(value), comment);
}

TXMLWriterValue& TXMLWriter::AddFloat(const QString& name, double value, const QString& comment)
{
    return AddValue(name, QString::number(value, 'g', 15), comment);
}

void TXMLWriter::Serialize(const QString& version, const QString& encoding, QString& text, int depth) const
{
    // Only the outermost call passes a version; nested elements are serialised with empty strings
    // and so write no declaration.
    if (!version.isEmpty()) {
        text += QStringLiteral("<?xml version=\"") + version + QLatin1Char('"');
        if (!encoding.isEmpty())
            text += QStringLiteral(" encoding=\"") + encoding + QLatin1Char('"');
        text += QStringLiteral("?>") + Eol;
    }
    if (!Tag.isEmpty())
        text += indent(depth) + QLatin1Char('<') + Tag + QLatin1Char('>') + Eol;
    for (const auto& child : children_) {
        if (const auto* element = std::get_if<std::unique_ptr<TXMLWriter>>(&child)) {
            (*element)->Serialize(QString(), QString(), text, depth + 1);
            continue;
        }
        const TXMLWriterValue& leaf = *std::get<std::unique_ptr<TXMLWriterValue>>(child);
        text += indent(depth + 1) + QLatin1Char('<') + leaf.Name + QLatin1Char('>') + XmlEscape(leaf.Value)
            + QStringLiteral("</") + endName(leaf.Name) + QLatin1Char('>');
        if (!leaf.Comment.isEmpty())
            text += QStringLiteral("  <!-->") + XmlEscape(leaf.Comment) + QStringLiteral("<-->");
        text += Eol;
    }
    if (!Tag.isEmpty())
        text += indent(depth) + QStringLiteral("</") + endName(Tag) + QLatin1Char('>');
    text += Eol;
}
