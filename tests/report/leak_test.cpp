#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "report/report_data.h"
#include "report/report_form.h"
#include "report/sender.h"
#include "report_fixture.h"

namespace tl {
namespace {

using test::ReportTest;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Personal data planted in every file a report reads, in the error, the
// description and the palette names: none of it may reach what is sent (or
// what the form shows), in any field.
TEST_F(ReportTest, NoPlantedPersonalDataLeaves) {
  env.set("USER", "joaquim");
  write_report_tree();
  const std::string planted_error =
      "Falhou em \"C:\\Users\\Maria Souza\\jogo\" para joaquim (maria.souza@exemplo.com.br, 192.168.1.23, "
      "token: 9f8e7d6c5b4a, Authorization: Bearer abcdef123456, /home/joaquim/x)";
  for (auto kind : {kReportManual, kReportAuto}) {
    SCOPED_TRACE(kind);
    ReportData r = build_report(kind, folders, planted_error, fixed_now());
    r.description = "Aconteceu com c:/users/maria/Desktop e 8.8.8.8, senha=hunter22, password=abc123 "
                    "00112233445566778899aabbccddeeff";
    ASSERT_GE(r.logs.size(), 8u);
    if (kind == kReportManual) {
      ASSERT_EQ(r.cores.size(), 2u);
      ASSERT_TRUE(std::any_of(r.logs.begin(), r.logs.end(), [](const ReportLog& l) { return l.name == "comunidade"; }));
    }
    // The form scrubs the description with the account token too.
    const std::vector<std::string> token{"00112233445566778899aabbccddeeff"};
    const std::string body = lower(report_body(r, token).dump());
    const std::string shown = lower(report_preview_text(r, token));
    for (const auto& secret : planted()) {
      SCOPED_TRACE(secret);
      EXPECT_EQ(body.find(lower(secret)), std::string::npos) << body;
      EXPECT_EQ(shown.find(lower(secret)), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tl
