// The list model with a view's selection model over it: every change reaches
// the selection through Qt's signals, so the selection stays on its record.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>

#include "list/location_list.h"
#include "tests/support/seams.h"
#include "ui/main/list_model.h"
#include "zone/alloc.h"
#include "zone/alloc_testing.h"

namespace chronomap {
namespace {

Location named(const char* name) {
    Location r{};
    std::strcpy(r.name, name);
    return r;
}

class ListModelSelection : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"B", "D", "F"}) model.add(named(n));
    }
    std::string selected() const {
        const QModelIndex current = selection.currentIndex();
        if (!current.isValid() || !selection.isSelected(current)) return "none";
        return current.data().toString().toStdString();
    }
    void select(int row) {
        selection.setCurrentIndex(model.index(row), QItemSelectionModel::ClearAndSelect);
    }
    // Renamed through the model: the row's new place, or -1.
    int rename(int row, const char* name) {
        Location r = *model.list().at(row);
        std::memset(r.name, 0, kNameSize);
        std::strcpy(r.name, name);
        return model.replace(row, r);
    }

    LocationListModel model;
    QItemSelectionModel selection{&model};
};

TEST_F(ListModelSelection, StaysOnItsRecordThroughAddsRenamesAndRemovals) {
    select(1);
    ASSERT_EQ(selected(), "D");
    EXPECT_EQ(model.add(named("A")), 0);  // before it
    EXPECT_EQ(model.add(named("Z")), 4);  // after it
    EXPECT_TRUE(model.remove(0));
    EXPECT_EQ(selected(), "D");
    EXPECT_EQ(selection.currentIndex().row(), 1);

    // Another item renamed across the selection moves it with D.
    EXPECT_EQ(rename(0, "E"), 1);  // B becomes E
    EXPECT_EQ(selected(), "D");
    EXPECT_EQ(selection.currentIndex().row(), 0);
    // The selected item renamed stays selected at its new place.
    EXPECT_EQ(rename(0, "Y"), 2);
    EXPECT_EQ(selected(), "Y");
    EXPECT_EQ(selection.currentIndex().row(), 2);
    EXPECT_EQ(model.replace(9, named("Q")), -1);

    // Removing the selected item leaves nothing selected.
    EXPECT_TRUE(model.remove(2));
    EXPECT_EQ(selected(), "none");
    EXPECT_FALSE(model.remove(3));
}

TEST_F(ListModelSelection, EachChangeIsTheSignalOfItsKind) {
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.add(named("C"));  // B C D F
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    rename(3, "A");  // F becomes A: to the top
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0][1].toInt(), 3);
    EXPECT_EQ(moved[0][4].toInt(), 0);
    rename(0, "a");  // case only: stays
    EXPECT_EQ(moved.size(), 1);
    ASSERT_EQ(changed.size(), 2);  // each edited row, moved or not
    model.remove(2);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);

    // The Local record and the settings move every row's clock text on.
    model.reset([](LocationList&, Settings&, RecordPtr& local) {
        local = allocate_record();
        *local = make_default_local();
    });
    ASSERT_EQ(reset.size(), 1);
    changed.clear();
    Location local = *model.local();
    local.gmt_offset = 3.0f;
    model.set_local(local);
    model.set_settings(Settings{0, 1});
    ASSERT_EQ(changed.size(), 2);
    for (const QList<QVariant>& each : changed) {
        EXPECT_EQ(each[0].value<QModelIndex>().row(), 0);
        EXPECT_EQ(each[1].value<QModelIndex>().row(), model.rowCount() - 1);
        EXPECT_TRUE(each[2].value<QList<int>>().contains(LocationListModel::ClockTextRole));
    }
    EXPECT_EQ(model.local()->gmt_offset, 3.0f);
    EXPECT_EQ(model.settings().use_24_hour, 1);
}

TEST_F(ListModelSelection, RecordThatCannotBeAddedAnnouncesNoRow) {
    const long live = alloc_testing::live();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    testing_support::Seams seams;
    testing_support::fail_allocation_at(seams, 1);
    EXPECT_EQ(model.add(named("C")), -1);
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(alloc_testing::live(), live);
}

}  // namespace
}  // namespace chronomap
