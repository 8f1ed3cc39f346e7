// Plot labels: the escapes of the label formats, the per-overlay texts and
// their appending, the label resource and where the labels are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/date.h"
#include "gks/gph.h"
#include "plot/map_test_util.h"
#include "plot/plt_labl.h"
#include "plot/plt_tool.h"

namespace {

class Labels : public PlotTest {};

TEST_F(Labels, FormatEscapes) {
  Date d;
  d.year = 2021;
  d.month = 3;
  d.day = 1;
  d.hour = 12;
  d.min = 5;
  PLT_label_date(&d);
  struct Case {
    const char* format;
    const char* expect;
  } cases[] = {
      {"%y%m%d_%h%n", "210301 1205"},
      {"100%%", "100%"},
      {"a%qb", "ab"},     // unknown escape: nothing
      {"end%", "end"},    // a lone % at the end
      {"Hello_world", "Hello world"},
  };
  char out[PLT_LABEL_LEN];
  for (const Case& c : cases) {
    PLT_label_format(c.format, out, sizeof out);
    EXPECT_STREQ(out, c.expect) << c.format;
  }
  PLT_label_format("%b", out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(DATE_month(3)).substr(0, 3));
  char label[DATE_LABEL_SIZE];
  DATE_make_label(&d, label);
  PLT_label_format("%D", out, sizeof out);
  EXPECT_STREQ(out, label);
  // The output is bounded by its size.
  char small[8];
  EXPECT_EQ(PLT_label_format("%y%m%d%y%m%d%y%m%d", small, sizeof small), 7);
  EXPECT_STREQ(small, "2103012");
}

TEST_F(Labels, OverlaysAndAppending) {
  PLT_set_label_type(1);
  PLT_label_up_left("first");
  PLT_set_overlay(2);
  PLT_label_up_left("second");
  EXPECT_STREQ(PLT_get_label(PLT_UP_LEFT, 0), "first");
  EXPECT_STREQ(PLT_get_label(PLT_UP_LEFT, 2), "second");
  EXPECT_EQ(PLT_get_num_over(), 2);
  EXPECT_EQ(PLT_set_overlay(9), 0);
  EXPECT_EQ(PLT_get_overlay(), 5);

  // One shared line: texts go after the overlay-0 text.
  PLT_init_labels();
  PLT_set_label_type(-1);
  PLT_set_overlay(0);
  PLT_label_up_right("base");
  PLT_set_overlay(1);
  PLT_label_up_right("one");
  EXPECT_STREQ(PLT_get_label(PLT_UP_RIGHT, 0), "base one");
  PLT_label_up_right("again");  // replaces what the overlay appended
  EXPECT_STREQ(PLT_get_label(PLT_UP_RIGHT, 0), "base again");
  PLT_label_up_right(std::string(60, 'x').c_str());  // would pass 59: ignored
  EXPECT_STREQ(PLT_get_label(PLT_UP_RIGHT, 0), "base again");

  // A long text is cut at 69 characters; a negative overlay stores nothing.
  PLT_init_labels();
  PLT_set_label_type(1);
  PLT_set_overlay(0);
  PLT_label_low_center(std::string(100, 'y').c_str());
  EXPECT_EQ(std::string(PLT_get_label(PLT_LOW_CENTER, 0)), std::string(69, 'y'));
  PLT_set_overlay(-1);
  PLT_label_low_right("nothing");
  EXPECT_STREQ(PLT_get_label(PLT_LOW_RIGHT, 0), "");
  EXPECT_STREQ(PLT_get_label(7, 0), "");
  EXPECT_STREQ(PLT_get_label(0, -1), "");
}

TEST_F(Labels, ResourceEntriesAndPlacement) {
  Domain d = us_domain();
  open_plot(d, {"-la", "ul:Hello_world,ur2:text,lr:%y-%m,xx:bad,ul9:bad,ll"});
  Date date;
  date.year = 2021;
  date.month = 3;
  PLT_label_date(&date);
  PLT_set_label_type(1);
  PLT_set_num_overlay(3);
  PLT_set_overlay(1);
  PLT_label_up_left("second line");  // suppressed: ul: draws one line only
  PLT_label_up_right("right one");
  PLT_set_overlay(0);
  PLT_label_up_center("centre");
  ASSERT_EQ(PLT_labels(), 0);
  EXPECT_STREQ(PLT_get_label(PLT_UP_LEFT, 0), "Hello world");
  EXPECT_STREQ(PLT_get_label(PLT_UP_RIGHT, 2), "text");
  EXPECT_STREQ(PLT_get_label(PLT_LOW_RIGHT, 0), "21-03");
  Glim view;
  PLT_get_view(&view);
  const PsContent c = close_plot();
  auto find = [&](const char* t) {
    auto it = std::find(c.texts.begin(), c.texts.end(), t);
    return it == c.texts.end() ? -1 : int(it - c.texts.begin());
  };
  const int hello = find("Hello world"), centre = find("centre"), one = find("right one"),
            two = find("text"), low = find("21-03");
  ASSERT_GE(hello, 0);
  ASSERT_GE(centre, 0);
  ASSERT_GE(one, 0);
  ASSERT_GE(two, 0);
  ASSERT_GE(low, 0);
  EXPECT_EQ(find("second line"), -1);
  // Upper labels above the view, left to right; the overlay-2 line above the
  // overlay-1 line; the lower label below the view at the right.
  EXPECT_GT(c.text_y[hello], view.y_max);
  EXPECT_LT(c.text_x[hello], c.text_x[centre]);
  EXPECT_LT(c.text_x[centre], c.text_x[one]);
  EXPECT_NEAR(c.text_x[centre], (view.x_min + view.x_max) / 2, 1e-4);
  EXPECT_GT(c.text_y[two], c.text_y[one]);
  EXPECT_LT(c.text_y[low], view.y_min);
  EXPECT_GT(c.text_x[low], c.text_x[centre]);
}

TEST_F(Labels, NoRoomBelowTheViewDrawsNothing) {
  // A square plot without margins fills the height of the landscape page.
  Domain d = latlon_domain(0, 0, 41, 41, 1.0f);
  open_plot(d, {"-pp", "full"});
  PLT_label_up_left("text");
  EXPECT_EQ(PLT_labels(), -1);
  EXPECT_TRUE(close_plot().texts.empty());
}

TEST_F(Labels, FullLabelsDrawInsideTheView) {
  Domain d = us_domain();
  open_plot(d, {"-pp", "fullab"});
  PLT_label_up_left("inside");
  EXPECT_EQ(PLT_labels(), 0);
  Glim view;
  PLT_get_view(&view);
  const PsContent c = close_plot();
  ASSERT_EQ(c.texts.size(), 1u);
  EXPECT_LT(c.text_y[0], view.y_max);
  EXPECT_GT(c.text_y[0], view.y_min);
}

}  // namespace
