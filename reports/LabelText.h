#pragma once
// Interim label position item until the rich-text item is in place.

#include "reports/ReportEngine.h"

#include <functional>

class QTextEdit;

class TLabelTextItem : public TPRText {
public:
    explicit TLabelTextItem(TPRComponent* parent = nullptr) : TPRText(parent) {}
    std::function<QString(TLabelTextItem*)> OnGetRichEditText;
    std::function<QTextEdit*()> Host;
    QString LastRtf;
    void Print(TPRCanvas& canvas, TRect rect) override
    {
        LastRtf = OnGetRichEditText ? OnGetRichEditText(this) : QString();
        TPRText::Print(canvas, rect);
    }
};
