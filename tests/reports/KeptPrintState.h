#pragma once
// What a test of the documents changes that outlives it in the process (the
// report form's pages, the order grids' column layout, the settings values
// a settings file was read into), taken when made and put back when gone.

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "reports/DocumentFrame.h"

#include <vector>

namespace testsupport {

// The size and margins of every page of the report form: a document's page
// settings (a DIN A3 format, margins) stay on its page. A page a builder
// built during the test keeps the size its builder gave it. The pictures at
// the head and foot of every page (PDF.INI's "Kopf" and "Fuß" stay on the
// page) are put back on every page.
class KeptFormPages {
public:
    KeptFormPages()
    {
        for (TPRPage* page : PDF_Form().Pages())
            pages_.push_back({page, page->BoundsRect(), page->MarginTop(), page->MarginLeft(), page->MarginRight(),
                              page->MarginBottom(), page->Children().empty(),
                              {page->FirstPageTopImage, page->OtherPagesTopImage, page->FirstPageBottomImage,
                               page->OtherPagesBottomImage},
                              page->ImagesNamedBy});
    }
    ~KeptFormPages()
    {
        for (const Page& p : pages_) {
            p.page->FirstPageTopImage = p.pictures[0];
            p.page->OtherPagesTopImage = p.pictures[1];
            p.page->FirstPageBottomImage = p.pictures[2];
            p.page->OtherPagesBottomImage = p.pictures[3];
            p.page->ImagesNamedBy = p.namedBy;
            if (p.empty && !p.page->Children().empty())
                continue;
            p.page->SetBounds(p.bounds.Left, p.bounds.Top, p.bounds.Width(), p.bounds.Height());
            p.page->SetMarginTop(p.top);
            p.page->SetMarginLeft(p.left);
            p.page->SetMarginRight(p.right);
            p.page->SetMarginBottom(p.bottom);
            p.page->Realign();
        }
    }
    KeptFormPages(const KeptFormPages&) = delete;
    KeptFormPages& operator=(const KeptFormPages&) = delete;

private:
    struct Page {
        TPRPage* page;
        TRect bounds;
        int top, left, right, bottom;
        bool empty;
        QString pictures[4];
        filehandle::Writers namedBy;
    };
    std::vector<Page> pages_;
};

// The column layout of the order's grids (read from a settings file) and the
// main settings values.
class KeptOrderLayout {
public:
    KeptOrderLayout() : settings_(MainSettings())
    {
        for (OrderGrid* g : {&Order().SG_Quorix, &Order().SG_Zusatz}) {
            Layout l{g, g->ColumnOrder(), {}};
            for (int c = 0; c < g->ColCount(); ++c) {
                const int p = g->DisplayColOf(c);
                l.columns.push_back({g->GetDisplayCell(p, 0), g->GetColumnFormat(p), g->GetColumnWidth(p),
                                     g->GetColumnColor(p)});
            }
            layouts_.push_back(l);
        }
    }
    ~KeptOrderLayout()
    {
        MainSettings() = settings_;
        for (const Layout& l : layouts_) {
            l.grid->SetColCount(int(l.columns.size()));
            l.grid->SetColumnOrder(l.order);
            for (int c = 0; c < int(l.columns.size()); ++c) {
                const int p = l.grid->DisplayColOf(c);
                const Column& k = l.columns[size_t(c)];
                l.grid->SetDisplayCell(p, 0, k.heading);
                l.grid->SetColumnFormat(p, k.format);
                l.grid->SetColumnWidth(p, k.width);
                l.grid->SetColumnColor(p, k.colour);
            }
        }
    }
    KeptOrderLayout(const KeptOrderLayout&) = delete;
    KeptOrderLayout& operator=(const KeptOrderLayout&) = delete;

private:
    struct Column {
        QString heading;
        int format;
        int width;
        quint32 colour;
    };
    struct Layout {
        OrderGrid* grid;
        QString order;
        std::vector<Column> columns;
    };
    MainSettingsValues settings_;
    std::vector<Layout> layouts_;
};

} // namespace testsupport
