#pragma once
// A minimal enumerator over a list of texts that the caller fills.
//
// Callers loop from LowIndex() to HighIndex() over Item(i).

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class TBaseEnumerator {
public:
    TBaseEnumerator() = default;
    virtual ~TBaseEnumerator() = default;
    virtual int Count() const { return 0; }
    int LowIndex() const { return 0; }
    int HighIndex() const { return Count() - 1; }
};

class TStringEnumerator : public TBaseEnumerator {
public:
    // Fills the list through Fill(list, UserValue).
    using FillProc = std::function<void(QStringList& list, const QVariant& userValue)>;
    TStringEnumerator(const FillProc& Fill, const QVariant& UserValue = QVariant())
    {
        if (Fill)
            Fill(list_, UserValue);
    }
    int Count() const override { return int(list_.size()); }
    QString Item(int index) const { return list_.value(index); }

private:
    QStringList list_;
};
