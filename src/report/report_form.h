#pragma once
// The problem-report form without its drawing: the state the window keeps
// while the form is open, its two workers (preparing the document and
// looking up the account, then sending), and what each frame shows.
//
// The window's draw function, every frame while the form is open:
//   ReportFormView v = report_form_frame(form, gui_seconds);
//   if (v.sending) repaint.request_after(200 ms);
//   if (v.auto_send) start_report_send(form, settings, repaint);
//   if (v.sent) draw the sent view: v.sent_text (markup) and FECHAR -> close;
//   else draw the form view: the text field edits form.description (at most
//     kReportDescriptionMax characters), v.preview in the preview box,
//     v.status (v.status_refused: in #FF6B81), ENVIAR enabled by v.can_send
//     -> start_report_send, CANCELAR -> close when v.can_cancel, the privacy
//     link -> shell_open(report_privacy_url()).
// Closing is dropping the ReportForm; a worker's late result is dropped with
// the record it shares.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/repaint.h"
#include "core/settings.h"
#include "engine/folders.h"
#include "report/report_data.h"
#include "report/sender.h"

namespace tl {

// Texts of the form.
inline constexpr const char* kReportFormTitle = "Reportar problema";
inline constexpr const char* kReportFormExplanation =
    "Conta o que aconteceu: o que você fez, o que esperava e o que apareceu. Vai pro admin do Tamberlune junto com o "
    "texto da caixa de baixo, e nada além disso.";
inline constexpr const char* kReportFormHint = "Ex.: minhas cores da Comunidade não aparecem na seleção de legend";
inline constexpr const char* kReportPreviewHeading = "O QUE VAI SER ENVIADO";
inline constexpr const char* kReportPrivacyLink = "O que é coletado e por quê";
inline constexpr const char* kReportSendButton = "ENVIAR";
inline constexpr const char* kReportCancelButton = "CANCELAR";
inline constexpr const char* kReportCloseButton = "FECHAR";
inline constexpr const char* kReportPreparing = "Juntando os logs…";
inline constexpr const char* kReportSending = "Enviando…";
inline constexpr const char* kReportRefusedLine = "Não foi: {}";
inline constexpr const char* kReportLookingUp = "Procurando tua conta…";
inline constexpr const char* kReportWriteMore = "Escreva o que aconteceu pra poder enviar.";
inline constexpr const char* kLogManualSent = "relatório #{} enviado pelo REPORTAR PROBLEMA";

inline constexpr std::size_t kReportDescriptionMax = 2000;  // characters
inline constexpr std::size_t kReportDescriptionMin = 5;     // characters, trimmed
inline constexpr double kReportAutoSendAfter = 3.0;         // GUI seconds (TAMBERLUNE_REPORT_SEND)

// What the preparing worker hands to the form: the document (and the token
// it found), then the account lookup's result.
struct ReportFormPrep {
  std::mutex mu;
  std::optional<ReportData> report;
  std::optional<std::string> token;
  bool lookup_done = false;
  std::optional<ReportAccount> account;
};

struct ReportSendState {
  enum class Phase { Idle, Sending, Accepted, Refused };
  Phase phase = Phase::Idle;
  std::int64_t id = 0;  // accepted
  std::string text;     // accepted: the server's message; refused: the reason
};

struct ReportFormSend {
  std::mutex mu;
  ReportSendState state;
};

// The open form; window thread only.
struct ReportForm {
  std::string description;            // what the user typed
  std::optional<ReportData> report;   // once prepared; its description follows the typed text
  std::optional<std::string> account_token;
  bool account_known = false;  // the lookup's result (an account or none) is in the report
  std::shared_ptr<ReportFormPrep> prep = std::make_shared<ReportFormPrep>();
  std::shared_ptr<ReportFormSend> send = std::make_shared<ReportFormSend>();
  // The preview is rebuilt only when what it shows changes.
  std::string preview;
  std::string preview_of;
  float preview_scroll = 0;  // how far the preview box is scrolled, in points
};

// Opens a form: the description from TAMBERLUNE_REPORT_TEXT when set, and a
// worker that builds the manual document with the error (none when empty)
// and then looks up the account of the storage folder's token. Window thread.
ReportForm open_report_form(const Settings& settings, const EngineFolders& folders, std::string error, Repaint repaint);

// Thread body of the preparing worker.
void prepare_report_job(std::shared_ptr<ReportFormPrep> prep, EngineFolders folders, std::string error,
                        std::string base, Repaint repaint);

// What one frame shows.
struct ReportFormView {
  bool sent = false;          // accepted: the sent view
  std::string sent_text;      // its text, with **bold** spans
  std::string preview;        // the preview box
  std::string status;         // the status line; "" for none
  bool status_refused = false;
  bool can_send = false;      // ENVIAR enabled
  bool can_cancel = true;     // CANCELAR closes the form
  bool sending = false;       // repaint every 0.2 s
  bool auto_send = false;     // TAMBERLUNE_REPORT_SEND: start the send now
};

// Moves the workers' results into the form, copies the send state and
// decides what the frame shows. gui_seconds: the GUI clock. Window thread.
ReportFormView report_form_frame(ReportForm& form, double gui_seconds);

// Sets the send state to sending and starts the worker with a copy of the
// document, the status URL and the token. Only when the document is ready
// and no send runs. Window thread.
void start_report_send(ReportForm& form, const Settings& settings, Repaint repaint);

// Thread body of the send.
void send_manual_report_job(std::shared_ptr<ReportFormSend> send, ReportData report, std::string status,
                            std::optional<std::string> token, Repaint repaint);

// The preview of everything the report carries, one line a row; the
// description scrubbed as the request scrubs it.
std::string report_preview_text(const ReportData& report, const std::vector<std::string>& extra_words = {});
// The heading of a log in the preview.
std::string_view report_log_label(std::string_view name);
// The sent view's text for an accepted report.
std::string report_sent_text(std::int64_t id, std::string_view message);
// The maker's privacy page.
std::string report_privacy_url();

}  // namespace tl
