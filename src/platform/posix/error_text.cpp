/*
 * Turns an errno value into Portuguese text by scanning a small constant table, with the error's
 * symbolic name or number as the fallback.
 */
#include "platform/posix/error_text.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace tl {

namespace {
struct Known {
  int e;
  std::string_view text;
};

// The first match wins. EWOULDBLOCK needs no row of its own, as on Linux it equals EAGAIN.
constexpr Known kKnown[] = {
    {ENOENT, "arquivo ou pasta não encontrado"},
    {EACCES, "sem permissão"},
    {EPERM, "sem permissão"},
    {EROFS, "o disco só permite leitura"},
    {ENOSPC, "o disco está cheio"},
    {EDQUOT, "o disco está cheio (cota esgotada)"},
    {ENOTDIR, "não é uma pasta"},
    {EISDIR, "é uma pasta"},
    {EBUSY, "em uso por outro programa"},
    {ETXTBSY, "em uso por outro programa"},
    {ENAMETOOLONG, "nome longo demais"},
    {ELOOP, "atalhos demais no caminho"},
    {EMLINK, "links demais"},
    {EIO, "erro de leitura ou gravação no disco"},
    {EEXIST, "já existe"},
    {ENOTEMPTY, "a pasta não está vazia"},
    {EXDEV, "fica em outro disco"},
    {EMFILE, "arquivos abertos demais"},
    {ENFILE, "arquivos abertos demais"},
    {ENOMEM, "memória insuficiente"},
    {ENOEXEC, "não é um programa que este sistema abra"},
    {EFBIG, "arquivo grande demais"},
    {EAGAIN, "o sistema está ocupado, tente de novo"},
    {EPIPE, "a conversa com o programa foi cortada"},
    {ECHILD, "o programa já terminou"},
    {EINVAL, "pedido inválido"},
    {ENXIO, "o dispositivo não está disponível"},
    {ENODEV, "o dispositivo não está disponível"},
};
}  // namespace

std::string errno_text(int e) {
  for (const auto& k : kKnown)
    if (k.e == e) return std::string(k.text);
  // glibc returns null for a number it does not know: ECONNREFUSED gives "erro do sistema
  // (ECONNREFUSED)", 9999 gives "erro do sistema (9999)". The temporary from to_string lives until
  // the whole expression ends, so its c_str() is still valid when appended.
  const char* name = strerrorname_np(e);
  return std::string("erro do sistema (") + (name ? name : std::to_string(e).c_str()) + ")";
}

}  // namespace tl
