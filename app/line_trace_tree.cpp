/*
 * Turns the JSON events of one line's explain trace into rows of a two-column QTreeWidget.
 * ShowLineTrace clears the tree and gives each event to Fill, which chooses the texts from the
 * event's "event" name and may add children through Add, Pairs and AddField. Events that Fill does
 * not recognise are dropped. Shown prints JSON values as their compact dump, and RemovalText and
 * OutcomeText turn reason and outcome codes into French. Keys tested with contains() are optional;
 * every other key is read without any check.
 */
#include "app/line_trace_tree.h"

#include <QStringList>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <string_view>

namespace quarvel::app {

namespace {

using nlohmann::ordered_json;

// A value as the JSON trace writes it: strings quoted, numbers with ".", null.
QString Shown(const ordered_json& value) {
  // Indent -1 gives a one-line dump. The replace handler puts a replacement character in place of
  // invalid UTF-8 instead of throwing. For example, the string a shows as "a", 1.5 as 1.5 and null
  // as null.
  return QString::fromStdString(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

QString Text(const ordered_json& event, const char* key) {
  // get<std::string> needs a JSON string at that key; a number there throws a type_error.
  return QString::fromStdString(event[key].get<std::string>());
}

// The item is owned by its parent.
void Add(QTreeWidgetItem* parent, const QString& what, const QString& value) {
  new QTreeWidgetItem(parent, {what, value});
}

// "1="a" 2="b"" and a child per pair.
QString Pairs(QTreeWidgetItem* item, const ordered_json& pairs, const QString& prefix) {
  // With pairs {"1":"a","2":3} and prefix "colonne ", this adds the children "colonne 1" → "a"
  // (quoted) and "colonne 2" → 3, and returns 1="a" 2=3. The order is insertion order, because
  // ordered_json keeps it.
  QStringList texts;
  for (const auto& [key, value] : pairs.items()) {
    const QString name = prefix + QString::fromStdString(key);
    texts.push_back(QString::fromStdString(key) + QLatin1Char('=') + Shown(value));
    Add(item, name, Shown(value));
  }
  return texts.join(QLatin1Char(' '));
}

QString RemovalText(const std::string& reason) {
  if (reason == "parent_removed") return QString::fromUtf8("zone parente retirée");
  if (reason == "no_column") return QString::fromUtf8("pas de colonne (col)");
  if (reason == "zone_header_not_found") return QString::fromUtf8("en-tête de zone non trouvé");
  constexpr std::string_view fields = "field_headers_not_found:";
  // The prefix is removed and whatever follows the colon is kept: "field_headers_not_found:x"
  // gives "en-têtes non trouvés : x".
  if (reason.starts_with(fields)) {
    return QString::fromUtf8("en-têtes non trouvés : ") + QString::fromStdString(reason.substr(fields.size()));
  }
  // An unknown reason is shown as its raw code.
  return QString::fromStdString(reason);
}

QString OutcomeText(const std::string& outcome) {
  if (outcome == "stored") return QString::fromUtf8("enregistré");
  if (outcome == "nothing_stored") return QString::fromUtf8("rien d'enregistré (valeur vide)");
  if (outcome == "record_ignored") return QString::fromUtf8("rien d'enregistré (enregistrement ignoré)");
  // Any outcome not listed above, including an unexpected one, is worded as abandoned.
  return QString::fromUtf8("enregistrement abandonné");
}

void AddField(QTreeWidgetItem* item, const ordered_json& event) {
  // The column shows as "col 3", or as "col 3,5" when the event has a length.
  QString column = QStringLiteral("col %1").arg(event["column"].get<int>());
  if (event.contains("length")) column += QStringLiteral(",%1").arg(event["length"].get<int>());
  item->setText(0, QString::fromUtf8("champ ") + Text(event, "zone") + QLatin1Char('.') + Text(event, "field"));
  item->setText(1, column + QStringLiteral("  ") + Shown(event["text"]));
  Add(item, QStringLiteral("lu"), Shown(event["read"]));
  for (const ordered_json& helper : event["helpers"]) {
    Add(item, Text(helper, "type") + QLatin1Char(' ') + Text(helper, "phase"), Shown(helper["value"]));
  }
  if (event.contains("check")) {
    // The action is read only when check_failed is true; a passed check shows "réussi".
    QString result = event["check_failed"].get<bool>() ? QString::fromUtf8("échec, ") + Text(event, "action")
                                                       : QString::fromUtf8("réussi");
    if (event.contains("message")) result += QStringLiteral(" : ") + Text(event, "message");
    Add(item, QString::fromUtf8("contrôle"), Text(event, "check") + QStringLiteral(" : ") + result);
  }
  const std::string outcome = event["outcome"].get<std::string>();
  // A value is shown only for "stored"; every other outcome leaves the value column empty.
  Add(item, QString::fromUtf8("→ ") + OutcomeText(outcome), outcome == "stored" ? Shown(event["value"]) : QString());
}

// Fills `item` with one event; false for an event this tree does not show.
bool Fill(QTreeWidgetItem* item, const ordered_json& event) {
  // The line number is read before the name is tested, so even an event that Fill then rejects
  // must carry an integer "line".
  const std::string name = event["event"].get<std::string>();
  const QString line = QStringLiteral("ligne %1 ").arg(event["line"].get<int>());
  if (name == "line" || name == "header_line") {
    item->setText(0, line + (name == "line" ? QString::fromUtf8("données") : QString::fromUtf8("en-têtes")));
    item->setText(1, Pairs(item, event["cells"], QStringLiteral("colonne ")));
  } else if (name == "zone_header" || name == "field_header") {
    const QString what = name == "zone_header" ? QStringLiteral("zone ") + Text(event, "zone")
                                               : QStringLiteral("champ ") + Text(event, "zone") + QLatin1Char('.') +
                                                     Text(event, "field");
    item->setText(0, QString::fromUtf8("en-tête ") + what);
    item->setText(1, QStringLiteral("colonne %1  ").arg(event["column"].get<int>()) + Shown(event["text"]) +
                         QStringLiteral(" ~ ") + Text(event, "pattern"));
  } else if (name == "headers_complete") {
    item->setText(0, QString::fromUtf8("en-têtes complets"));
  } else if (name == "zone_removed") {
    item->setText(0, QString::fromUtf8("zone retirée ") + Text(event, "zone"));
    item->setText(1, RemovalText(event["reason"].get<std::string>()));
  } else if (name == "optional_field_off") {
    item->setText(0, QString::fromUtf8("champ optionnel non lu ") + Text(event, "zone") + QLatin1Char('.') +
                         Text(event, "field"));
    item->setText(1, QString::fromUtf8("en-tête non trouvé : ") + Text(event, "pattern"));
  } else if (name == "tab_skipped") {
    item->setText(0, QString::fromUtf8("onglet ignoré ") + Text(event, "tab"));
    item->setText(1, QString::fromUtf8("en-têtes non trouvés"));
  } else if (name == "zone_inactive" || name == "field_inactive") {
    const bool zone = name == "zone_inactive";
    item->setText(0, zone ? QStringLiteral("zone ") + Text(event, "zone")
                          : QStringLiteral("champ ") + Text(event, "zone") + QLatin1Char('.') + Text(event, "field"));
    item->setText(1, (zone ? QStringLiteral("inactive") : QStringLiteral("inactif")) +
                         QStringLiteral(" (colonne %1 ~ ").arg(event["column"].get<int>()) + Text(event, "pattern") +
                         QLatin1Char(')'));
  } else if (name == "newrec") {
    QString condition = Text(event, "condition");
    if (event.contains("field")) condition += QLatin1Char(' ') + Text(event, "field");
    if (event.contains("pattern")) condition += QLatin1Char(' ') + Text(event, "pattern");
    item->setText(0, QStringLiteral("newrec ") + Text(event, "zone"));
    item->setText(1, condition + QStringLiteral(" : ") +
                         (event["holds"].get<bool>() ? QStringLiteral("vrai") : QStringLiteral("faux")));
  } else if (name == "field") {
    AddField(item, event);
  } else if (name == "posted") {
    item->setText(0, QString::fromUtf8("posté ") + Text(event, "zone"));
    item->setText(1, Pairs(item, event["values"], QString()));
  } else if (name == "not_posted") {
    item->setText(0, QString::fromUtf8("non posté ") + Text(event, "zone"));
    // Any reason other than parent_not_open is worded as closed by the script.
    item->setText(1, Text(event, "reason") == QStringLiteral("parent_not_open")
                         ? QString::fromUtf8("sa zone parente n'a pas d'enregistrement ouvert")
                         : QString::fromUtf8("fermé par le script"));
  } else {
    // Returning false makes ShowLineTrace discard the item it built for this event.
    return false;
  }
  return true;
}

}  // namespace

void ShowLineTrace(QTreeWidget& tree, const std::vector<ordered_json>& events) {
  tree.clear();
  for (const ordered_json& event : events) {
    // The item is built without a parent in a unique_ptr. It is freed at continue, or if Fill
    // throws, and release passes ownership to the tree only once Fill accepts the event.
    auto item = std::make_unique<QTreeWidgetItem>();
    if (!Fill(item.get(), event)) continue;
    QTreeWidgetItem* added = item.release();
    tree.addTopLevelItem(added);
    // A field's steps are what the user came for; a line's cells are already in its own text.
    if (event["event"] == "field") added->setExpanded(true);
  }
}

}  // namespace quarvel::app
