#include "reports/DocumentBands.h"

TPRText* AddBandText(TPRComponent* band, int left, int top, int width, int height, const QString& text,
                     double size, TAlignment alignment)
{
    auto* item = new TPRText(band);
    item->SetBounds(left, top, width, height);
    item->SetFontSize(size);
    item->Alignment = alignment;
    item->SetText(text);
    return item;
}

TPRLabel* AddBandLabel(TPRComponent* band, int left, int top, int width, const QString& caption, double size)
{
    auto* item = new TPRLabel(band);
    item->SetBounds(left, top, width, int(size * 2 + 8));
    item->SetFontSize(size);
    item->Caption = caption;
    return item;
}

TPRLabel* AddUserDateLine(TPRComponent* band, int top, int width, const QString& userCaption)
{
    TPRLabel* user = AddBandLabel(band, 0, top, width / 2, userCaption, 8);
    user->Frame.FrameDrawBottom = true;
    AddBandText(band, width / 2, top, width / 2, 28, QStringLiteral("«Datum»    Seite «Seite»"), 12, taRightJustify);
    return user;
}
