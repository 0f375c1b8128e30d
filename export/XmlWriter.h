#pragma once
// A minimal XML writer: a tree of elements and text-valued leaves that
// serialises itself as indented text (two blanks per level, CR LF).

#include <QString>
#include <memory>
#include <variant>
#include <vector>

// & < > " ' as entities. The text stays Unicode; the file is written as
// UTF-8, so every other character is encoded there.
QString XmlEscape(const QString& text);

// A leaf: <name>value</name>, with an optional comment after it. The name
// may carry attributes after a blank; the end tag takes the name up to the
// first blank.
class TXMLWriterValue {
public:
    TXMLWriterValue(const QString& name, const QString& value, const QString& comment)
        : Name(name), Value(value), Comment(comment)
    {
    }
    QString Name, Value, Comment;
};

class TXMLWriter {
public:
    // An element; an empty tag makes a root without element of its own.
    explicit TXMLWriter(const QString& tag = QString()) : Tag(tag) {}

    void Add(std::unique_ptr<TXMLWriter> child);
    void Add(std::unique_ptr<TXMLWriterValue> child);
    TXMLWriter& AddElement(const QString& name);
    TXMLWriterValue& AddValue(const QString& name, const QString& value, const QString& comment = QString());
    TXMLWriterValue& AddInt(const QString& name, int value, const QString& comment = QString());
    // General format, up to 15 significant digits, "." as separator.
    TXMLWriterValue& AddFloat(const QString& name, double value, const QString& comment = QString());

    // Appends the element (and, with a version, the declaration) to text.
    void Serialize(const QString& version, const QString& encoding, QString& text, int depth) const;

    QString Tag;

private:
    std::vector<std::variant<std::unique_ptr<TXMLWriter>, std::unique_ptr<TXMLWriterValue>>> children_;
};
