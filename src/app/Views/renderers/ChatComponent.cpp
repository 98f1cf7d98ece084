/*
 * Turns meeting records into chat lines and a recipient list, and works out what the user may type
 * and to whom. Delivered messages and histories are filtered by their addressee and end in
 * ChatLines; attendee lists, joins and leaves end in ChatRecipients. `selected` is an index into
 * the recipients, so ChatComponent corrects it whenever entries move. Whether a message can be
 * sent is derived state: changes to the text, the controls, the selection or private mode emit
 * signals that lead to updateSendEnabled. The pod does not send anything itself but emits
 * sendChatMessage, and the user's own line comes in through addOwnLine.
 */
#include "Views/renderers/ChatComponent.h"

#include "BuildSettings.h"
#include "model/vocs/MediaRecord.h"
#include "model/vocs/UtilityClass.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

using rtmp::amf::Value;

ChatLines::ChatLines(QObject *parent) : QAbstractListModel(parent) {}

void ChatLines::append(Line line)
{
    const int at = int(rows.size());
    beginInsertRows({}, at, at);
    rows.push_back(std::move(line));
    endInsertRows();
    emit countChanged();
}

void ChatLines::removeOldest(int number)
{
    // Asking for more lines than there are removes them all. Zero must return early, since the
    // last row passed to beginRemoveRows is inclusive and would be -1.
    number = std::min(number, int(rows.size()));
    if (number <= 0)
        return;
    beginRemoveRows({}, 0, number - 1);
    rows.erase(rows.begin(), rows.begin() + number);
    endRemoveRows();
    emit countChanged();
}

void ChatLines::clear()
{
    removeOldest(int(rows.size()));
}

void ChatLines::replaceAll(std::vector<Line> lines)
{
    beginResetModel();
    rows = std::move(lines);
    endResetModel();
    emit countChanged();
}

int ChatLines::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant ChatLines::data(const QModelIndex &index, int role) const
{
    // Guards the access to `rows` below: an index that is out of range, from another model or with
    // a parent gets an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Line &line = rows[std::size_t(index.row())];
    switch (role) {
    case NameRole:
        return line.text.lblName();
    case Qt::DisplayRole:
    case MessageRole:
        return line.text.lblMessage();
    case TextRole:
        return line.text.message();
    case ColourRole:
        return line.text.colour();
    case OwnRole:
        return line.own;
    case LineRole:
        return line.text.lineHtml();
    case SenderRole:
        return line.text.name();
    case BubbleRole: {
        // The links take the colour of the drawing's theme: without the fixed colour the
        // formatting gives them, the text's own link colour applies.
        QString html = line.text.lblMessage();
        // Both replacements match the markup literally, so they must change together with the way
        // ChatText writes links. The closing tag is dropped only directly before the end of a
        // link, which leaves other font tags alone.
        html.replace(QLatin1String("<font color='#0000FF'>"), QString());
        html.replace(QLatin1String("</font></a>"), QLatin1String("</a>"));
        return html;
    }
    case TimeRole:
        // Lines taken from a history have no arrival time and show an empty text here.
        return line.arrived.isValid() ? timeText(line.arrived.time()) : QString();
    case ArrivedRole:
        return line.arrived;
    default:
        return {};
    }
}

QString ChatLines::timeText(const QTime &time)
{
    // Seconds say nothing in a chat; some languages' short form still carries them.
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // Removes the separator along with the seconds: "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP"
    // becomes "h:mm AP".
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return QLocale().toString(time, format);
}

QHash<int, QByteArray> ChatLines::roleNames() const
{
    return {{NameRole, "lblName"},      {MessageRole, "lblMessage"},
            {TextRole, "messageText"},  {ColourRole, "colour"},
            {OwnRole, "own"},           {LineRole, "lineHtml"},
            {SenderRole, "senderName"}, {BubbleRole, "bubbleHtml"},
            {TimeRole, "timeText"},     {ArrivedRole, "arrived"}};
}

ChatRecipients::ChatRecipients(QObject *parent) : QAbstractListModel(parent) {}

// The list knows nothing of the chosen index; ChatComponent has to correct its own after a reset,
// an insertion or a removal.
void ChatRecipients::reset(std::vector<Entry> entries)
{
    beginResetModel();
    rows = std::move(entries);
    endResetModel();
}

void ChatRecipients::insert(int index, Entry entry)
{
    // An index past the end appends, whereas removeAt ignores an index that is out of range.
    index = std::clamp(index, 0, int(rows.size()));
    beginInsertRows({}, index, index);
    rows.insert(rows.begin() + index, std::move(entry));
    endInsertRows();
}

void ChatRecipients::removeAt(int index)
{
    if (index < 0 || index >= int(rows.size()))
        return;
    beginRemoveRows({}, index, index);
    rows.erase(rows.begin() + index);
    endRemoveRows();
}

int ChatRecipients::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant ChatRecipients::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return entry.name;
    case UidRole:
        return entry.uid;
    case OperatorRole:
        return entry.op;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatRecipients::roleNames() const
{
    return {{NameRole, "name"}, {UidRole, "uid"}, {OperatorRole, "operator"}};
}

ChatComponent::ChatComponent(QObject *parent)
    : QObject(parent), lines(new ChatLines(this)), recipients(new ChatRecipients(this))
{
    connect(lines, &ChatLines::countChanged, this, &ChatComponent::totalMessagesChanged);
    // These three signals cover the pod's own inputs to `canSend`, so code that changes the text,
    // the controls or the selection only has to emit its signal and need not update the button.
    for (auto changed : {&ChatComponent::textToSendChanged, &ChatComponent::controlsChanged,
                         &ChatComponent::selectedIndexChanged})
        connect(this, changed, this, &ChatComponent::updateSendEnabled);
    // Private mode lives in a shared object rather than in the pod. Passing `this` as the context
    // ends the connection when the pod is destroyed.
    connect(UtilityClass::getInstance(), &UtilityClass::isPrivateModeOnChanged, this,
            &ChatComponent::updateSendEnabled);
}

int ChatComponent::maxChars() const
{
    return buildsettings::chatMaxLength;
}

namespace {

ChatRecipients::Entry everyone()
{
    // The name is shown, the uid travels: only the name is translated.
    return {ChatComponent::tr(ChatComponent::EVERYONE),
            QString::fromLatin1(ChatComponent::EVERYONE), QString()};
}

QString textOr(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

void ChatComponent::setDataProvider(const Value &attendeeList)
{
    const MediaRecord list(attendeeList);
    std::vector<ChatRecipients::Entry> entries{everyone()};
    const qint64 total = list.wholeNumber("TOTAL");
    // The fixed ceiling bounds the loop whatever TOTAL claims. An index without an ID is skipped,
    // so a gap does not end the list.
    for (qint64 k = 0; k < total && k < 100000; ++k) {
        const std::string n = std::to_string(k);
        // Nobody writes to himself: the user's own entry is left out.
        if (!list.has("ID-" + n) || isOwnUid(list.text("ID-" + n)))
            continue;
        ChatRecipients::Entry entry{textOr(list.text("NAME-" + n)), list.text("ID-" + n),
                                    textOr(list.text("OPERATOR-" + n))};
        // Each host is put directly after "Everyone", so hosts A and B, listed in that order, end
        // up as "Everyone", B, A.
        if (entry.op == QLatin1String("true"))
            entries.insert(entries.begin() + 1, std::move(entry));
        else
            entries.push_back(std::move(entry));
    }
    recipients->reset(std::move(entries));
    const UtilityClass *state = UtilityClass::getInstance();
    // A guest in private mode starts with entry 1, where the host listed last stands; everybody
    // else starts with "Everyone".
    const bool toLastHost =
        !state->isHost() && state->isPrivateModeOn() && recipients->entries().size() > 1;
    // setSelectedIndex ignores an index that is already chosen. Without this reset, a selection
    // that was 0 and stays 0 would send no signal although the entries have been replaced.
    selected = -1;
    setSelectedIndex(toLastHost ? 1 : 0);
}

void ChatComponent::addConnectedUser(const Value &user)
{
    const MediaRecord record(user);
    ChatRecipients::Entry entry{textOr(record.text("NAME")), textOr(record.text("ID")),
                                textOr(record.text("OPERATOR"))};
    if (isOwnUid(entry.uid))
        return;
    const bool host = entry.op == QLatin1String("true");
    // "Everyone" stays first; a list that has none yet gets the joining user after it later.
    const int at =
        host ? std::min(1, int(recipients->entries().size())) : int(recipients->entries().size());
    recipients->insert(at, std::move(entry));
    // The chosen entry has moved down, so the index follows it: with 3 chosen, a host inserted at
    // 1 makes it 4. The insertion has to come first, because in a list of four entries the index 4
    // would still be refused.
    if (selected >= at)
        setSelectedIndex(selected + 1);
}

void ChatComponent::removeDisconnectedUser(const Value &user)
{
    const QString id = MediaRecord(user).text("ID");
    const auto &entries = recipients->entries();
    for (int i = 0; i < int(entries.size()); ++i) {
        if (entries[std::size_t(i)].uid != id)
            continue;
        recipients->removeAt(i);
        // Whoever was chosen stays chosen; a chosen leaver gives way to "Everyone".
        if (selected == i)
            setSelectedIndex(recipients->entries().empty() ? -1 : 0);
        else if (selected > i)
            setSelectedIndex(selected - 1);
        return;
    }
}

bool ChatComponent::isOwnUid(const QString &uid) const
{
    const QString own = UtilityClass::getInstance()->clientID();
    // While the client ID is empty, no entry counts as the user's own, not even one with an empty
    // uid.
    return !own.isEmpty() && uid == own;
}

bool ChatComponent::readableTo(const QString &to) const
{
    // The same test serves live messages, the history and the matching of shown lines, so the
    // three agree on which lines can occur in a history.
    return to == QLatin1String(EVERYONE) || to == UtilityClass::getInstance()->clientID();
}

void ChatComponent::receive(const QString &name, const QString &message, const QString &to,
                            int colour)
{
    lines->append({ChatText(name, message, colour), to, false, QDateTime::currentDateTime()});
    emit scrollToBottom();
}

void ChatComponent::addNewMessage(const Value &chatMessage)
{
    const MediaRecord record(chatMessage);
    const QString from = record.text("from");
    const QString to = record.text("to");
    const QString own = UtilityClass::getInstance()->clientID();
    // The user's own messages are skipped because addOwnLine has already shown them; adding them
    // here would show them twice.
    if (from != own && readableTo(to)) {
        receive(textOr(record.text("user")), textOr(record.text("chatMessage")), to,
                to == own ? ChatText::COLOUR_PRIVATE : ChatText::COLOUR_PLAIN);
    }
    // Runs even when the message was not shown, because own lines do not apply the limit and may
    // have taken the column past it.
    applyLineLimit();
}

void ChatComponent::populateAllMessages(const Value &chatHistory)
{
    const MediaRecord history(chatHistory);
    // A record without this field leaves the column untouched, while a count of zero goes on
    // through the merge and keeps all shown lines.
    if (!history.has("numberOfMessages"))
        return;
    const qint64 number = history.wholeNumber("numberOfMessages");
    std::vector<ChatLines::Line> arrived;
    // The history counts from 1 ("to - 1"), unlike the attendee lists, which count from 0.
    for (qint64 k = 1; k <= number && k <= 100000; ++k) {
        const std::string n = std::to_string(k);
        const QString to = history.text("to - " + n);
        if (!readableTo(to))
            continue;
        arrived.push_back(
            {ChatText(textOr(history.text("user - " + n)),
                      textOr(history.text("chatMessage - " + n)), ChatText::COLOUR_PLAIN),
             to, false});
    }

    // The history arrives after every connect. Laid over the lines already shown, it shows each
    // message once: a shown line that the history holds too stands where the history puts it,
    // and one it does not hold (a line addressed to this user under an earlier client ID, one of
    // the user's own to a single person or to the hosts, one still waiting to be sent) is kept
    // in its place among them.
    // Lines typed at the same moment may stand in another order here than in the history, so
    // a shown line is matched with any line of the history not matched yet, wherever it is.
    const std::vector<ChatLines::Line> &shown = lines->lines();
    // Holds, for each shown line, the index of its line in `arrived`, or -1 for none. `used` lets
    // each line of the history be taken once: if "ok" is shown twice but held once, the first
    // matches and the second is kept as an unmatched line.
    std::vector<int> matchOf(shown.size(), -1);
    std::vector<bool> used(arrived.size(), false);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const ChatLines::Line &line = shown[i];
        // Such a line cannot be in `arrived`, which was filtered by the same test, so it keeps its
        // -1 and counts as unmatched.
        if (!readableTo(line.to))
            continue;
        for (std::size_t j = 0; j < arrived.size(); ++j) {
            const ChatLines::Line &candidate = arrived[j];
            // The own line carries the user's name as the service records it, so the name
            // tells it from another attendee's line of the same text.
            if (!used[j] && candidate.to == line.to &&
                candidate.text.message() == line.text.message() &&
                candidate.text.name() == line.text.name()) {
                matchOf[i] = int(j);
                used[j] = true;
                break;
            }
        }
    }
    // An unmatched line stays after the history's line that the shown line before it matched.
    std::vector<std::vector<std::size_t>> after(arrived.size() + 1);
    // Slot 0 collects the lines before any match, slot j + 1 those behind history line j. With X,
    // B, Y shown and A, B, C in the history, B matches index 1, X goes to slot 0 and Y to slot 2,
    // which gives X, A, B, Y, C.
    int anchor = -1;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (matchOf[i] >= 0)
            anchor = matchOf[i];
        else
            after[std::size_t(anchor + 1)].push_back(i);
    }
    // The matches seen from the history's side. The pointers lead into the column's own rows, so
    // the column must not change until `merged` is complete.
    std::vector<const ChatLines::Line *> shownFor(arrived.size(), nullptr);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (matchOf[i] >= 0)
            shownFor[std::size_t(matchOf[i])] = &shown[i];
    }
    std::vector<ChatLines::Line> merged;
    merged.reserve(shown.size() + arrived.size());
    for (std::size_t i : after[0])
        merged.push_back(shown[i]);
    for (std::size_t j = 0; j < arrived.size(); ++j) {
        // The line as it was shown keeps its own colour and name.
        merged.push_back(shownFor[j] ? *shownFor[j] : arrived[j]);
        for (std::size_t i : after[j + 1])
            merged.push_back(shown[i]);
    }

    // An empty column is filled line by line, so that views see insertions rather than a reset.
    if (shown.empty()) {
        for (ChatLines::Line &line : merged)
            lines->append(std::move(line));
    } else if (merged.size() != shown.size()) {
        // `merged` holds all shown lines plus the history's unmatched ones, so equal sizes mean
        // that the history brought nothing new. With 5 lines shown and 4 in the history, all
        // matched, the size stays 5 and the column is left as it is, without a reset.
        lines->replaceAll(std::move(merged));
    }
    emit scrollToBottom();
    applyLineLimit();
}

void ChatComponent::applyLineLimit()
{
    if (lines->rowCount() > LINE_LIMIT)
        lines->removeOldest(LINE_LIMIT);
}

void ChatComponent::removeAllChatMessages()
{
    lines->clear();
}

void ChatComponent::setTypingStatus(const Value &typingStatus)
{
    const MediaRecord record(typingStatus);
    const qint64 total = record.wholeNumber("totalTyping");
    QString text;
    // One typist is named, several are only counted. For zero the text stays empty, which clears
    // the line.
    if (total == 1)
        text = tr("(%1 is typing...)").arg(textOr(record.text("userName")));
    else if (total != 0)
        text = tr("(%1 attendees are typing...)").arg(total);
    if (text == typingText)
        return;
    typingText = text;
    emit typingStatusChanged();
}

void ChatComponent::setChatControl(const QVariantMap &guestRights)
{
    auto granted = [&](const char *field) {
        const QVariant value = guestRights.value(QString::fromLatin1(field));
        // Only the string "true" grants a right; a missing field or a boolean true does not.
        return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("true");
    };
    // Checked first, so this right overrides the others. The first host in the list is chosen and
    // the list locked; with no host in it, the earlier choice stays.
    if (granted("CHAT_ONLY_WITH_HOST")) {
        setControlsShown(true);
        setUserListEnabled(false);
        const auto &entries = recipients->entries();
        for (int i = 0; i < int(entries.size()); ++i) {
            if (entries[std::size_t(i)].op == QLatin1String("true")) {
                setSelectedIndex(i);
                break;
            }
        }
    } else if (granted("PRIVATE_TEXT_CHAT") && granted("TEXT_CHAT")) {
        // Free choice of recipient needs both rights. PRIVATE_TEXT_CHAT alone falls through to the
        // last branch and hides the controls.
        setControlsShown(true);
        setUserListEnabled(true);
        if (!recipients->entries().empty())
            setSelectedIndex(0);
    } else if (granted("TEXT_CHAT")) {
        // Text chat without private chat: the choice is set to the first entry and the list is
        // locked there.
        setControlsShown(true);
        setUserListEnabled(false);
        if (!recipients->entries().empty())
            setSelectedIndex(0);
    } else {
        setControlsShown(false);
    }
}

void ChatComponent::addOwnLine(const QString &name, const QString &message, const QString &to,
                               int colour)
{
    lines->append({ChatText(name, message, colour), to, true, QDateTime::currentDateTime()});
    emit scrollToBottom();
}

void ChatComponent::clearInput()
{
    if (input.isEmpty())
        return;
    // The signal updates the send button and the drawing; textChanged is left out because the user
    // did not type.
    input.clear();
    emit textToSendChanged();
}

void ChatComponent::textEdited(const QString &text)
{
    const QString limited = text.left(maxChars());
    if (limited == input)
        return;
    input = limited;
    // This signal goes first, so the send button is already up to date when listeners to
    // textChanged run.
    emit textToSendChanged();
    emit textChanged(input);
}

void ChatComponent::keyboardClosed()
{
    if (!input.isEmpty())
        emit sendChatMessage();
}

QString ChatComponent::widestTime() const
{
    QString widest;
    // The hours all have two digits and cover both halves of the day, so a 12-hour format is tried
    // with its morning and its evening marker. Width is measured in characters, and the first of
    // equally long texts wins.
    for (int hour : {10, 12, 22, 23}) {
        const QString text = ChatLines::timeText(QTime(hour, 58));
        if (text.size() > widest.size())
            widest = text;
    }
    return widest;
}

void ChatComponent::sendPressed()
{
    if (canSend)
        emit sendChatMessage();
}

void ChatComponent::updateSendEnabled()
{
    // Outside private mode a message needs a chosen recipient; without one a send does
    // nothing, so the button does not offer it.
    const bool somewhere = hasRecipient() || UtilityClass::getInstance()->isPrivateModeOn();
    // All four conditions must hold, and text made up only of spaces does not count. An open
    // recipient list also disables sending, since it switches `inputOn` off.
    const bool enabled = controlsShown && inputOn && somewhere && !input.trimmed().isEmpty();
    if (enabled == canSend)
        return;
    canSend = enabled;
    emit sendEnabledChanged();
}

void ChatComponent::userListOpened()
{
    // A second opening must not get past this point: it would save the input as disabled, and
    // closing the list would then leave it so.
    if (listOpen)
        return;
    listOpen = true;
    beforeDisabling = inputOn;
    inputOn = false;
    emit controlsChanged();
}

void ChatComponent::userListClosed()
{
    if (!listOpen)
        return;
    listOpen = false;
    // Restores what was saved rather than switching the input on, so an input that was off before
    // the list opened stays off.
    inputOn = beforeDisabling;
    emit controlsChanged();
}

bool ChatComponent::linkActivated(const QString &link)
{
    return ChatText::openLink(link);
}

void ChatComponent::setInputEnabled(bool enabled)
{
    if (enabled == inputOn)
        return;
    inputOn = enabled;
    emit controlsChanged();
}

void ChatComponent::setControlsShown(bool shown)
{
    if (shown == controlsShown)
        return;
    controlsShown = shown;
    emit controlsChanged();
}

void ChatComponent::setUserListEnabled(bool enabled)
{
    if (enabled == listFree)
        return;
    listFree = enabled;
    emit controlsChanged();
}

void ChatComponent::setSelectedIndex(int index)
{
    // -1 is allowed and means that nobody is chosen. An index outside the list is ignored and the
    // earlier choice stays, so callers must change the list before they select in it.
    if (index < -1 || index >= int(recipients->entries().size()) || index == selected)
        return;
    selected = index;
    emit selectedIndexChanged();
}

QString ChatComponent::selectedUid() const
{
    return hasRecipient() ? recipients->entries()[std::size_t(selected)].uid : QString();
}
