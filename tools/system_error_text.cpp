/*
 * Turns an errno value into a French phrase by a linear search of a fixed table of codes, with the
 * bare number as the fallback.
 */
#include "tools/system_error_text.h"

#include <cerrno>
#include <utility>

namespace quarvel::tools {

namespace {

// The errors a file write or a file creation meets in practice.
constexpr std::pair<int, const char*> kTexts[] = {
    {ENOSPC, "plus de place sur le périphérique"},
    {EDQUOT, "quota de disque dépassé"},
    {EFBIG, "fichier trop gros"},
    {EACCES, "permission refusée"},
    {EPERM, "opération non permise"},
    {ENOENT, "dossier inexistant"},
    {ENOTDIR, "un élément du chemin n'est pas un dossier"},
    {EISDIR, "c'est un dossier"},
    {EROFS, "système de fichiers en lecture seule"},
    {EIO, "erreur d'entrée-sortie"},
    {EPIPE, "le programme qui lisait la sortie s'est arrêté"},
    {ENAMETOOLONG, "nom de fichier trop long"},
    {ELOOP, "trop de liens symboliques"},
    {EMFILE, "trop de fichiers ouverts"},
    {ENFILE, "trop de fichiers ouverts dans le système"},
    {ENOMEM, "mémoire insuffisante"},
    {EBUSY, "périphérique ou ressource occupé"},
    {ETXTBSY, "fichier occupé"},
    {EXDEV, "le fichier et son dossier sont sur deux systèmes de fichiers"},
    {ENXIO, "périphérique ou adresse inexistant"},
    {EBADF, "descripteur de fichier incorrect"},
    {EINVAL, "argument incorrect"},
    {EAGAIN, "ressource temporairement indisponible"},
    {ESTALE, "fichier réseau périmé"},
};

}  // namespace

std::string SystemErrorText(int error) {
  for (const auto& [code, text] : kTexts) {
    // The first matching entry wins, so if two listed names share one value on some platform, the
    // earlier text is given.
    if (code == error) return text;
  }
  // Any code outside the table gives its number: 0, for one, since errno constants are positive,
  // gives "erreur système 0".
  return "erreur système " + std::to_string(error);
}

}  // namespace quarvel::tools
