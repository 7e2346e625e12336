/*
 * Builds the four tabs of the extension settings on one shared view model. Each control is bound
 * both ways to one field of a group: the model's change signal refreshes the control, and a user's
 * edit writes the whole group back with that field replaced. Nothing reaches the PBX from an edit;
 * each tab ends in a button that calls the model's save for its group. The pages hold no values of
 * their own apart from what the controls display. Many connections capture the model by reference,
 * so it has to outlive the pages.
 */
#include "settings/views/ExtensionSettingsTabs.h"

#include "settings/ExtensionSettingsViewModel.h"
#include "settings/views/ExtensionSettingsForm.h"
#include "settings/views/ExtensionSettingsSaveButton.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace exttabs {
namespace {

using VM = ExtensionSettingsViewModel;
using Group = ExtensionSettingsGroup;

// How a tab reads and writes its group of fields on the model.
template <typename Fields>
struct Binding {
    // The getter, setter and change signal must belong to the same group, or a control would
    // refresh on the wrong signal or write to the wrong fields.
    const Fields &(VM::*get)() const;
    void (VM::*set)(const Fields &);
    void (VM::*changed)();
};
// One constant per group; a control names its group through one of these and its field through a
// member pointer.
constexpr Binding<GeneralFields> kGeneral{&VM::general, &VM::setGeneral, &VM::generalChanged};
constexpr Binding<VoicemailFields> kVoicemail{&VM::voicemail, &VM::setVoicemail, &VM::voicemailChanged};
constexpr Binding<RecordingFields> kRecording{&VM::recording, &VM::setRecording, &VM::recordingChanged};
constexpr Binding<SipFields> kSip{&VM::sip, &VM::setSip, &VM::sipChanged};

template <typename Fields, typename V>
void write(VM &vm, Binding<Fields> b, V Fields::*member, const V &value)
{
    // Works on a copy of the group, so the other fields keep their current values and the setter
    // receives a complete set. V is deduced from both the member and the value, so the two types
    // have to match exactly.
    Fields f = (vm.*b.get)();
    f.*member = value;
    (vm.*b.set)(f);
}

template <typename Fields>
ToggleSwitch *boundSwitch(VM &vm, Binding<Fields> b, bool Fields::*member, const char *name, QWidget *parent)
{
    auto *sw = new ToggleSwitch(ui::Color::brand(), parent, ToggleSwitch::Mode::flips);
    sw->setObjectName(QLatin1StringView(name));
    // The quiet setter emits no toggled(), so showing the model's value does not write it back and
    // start a loop.
    auto show = [sw, &vm, b, member] { sw->setOnQuietly((vm.*b.get)().*member); };
    // The change signal covers later changes only, so the current value is shown once by hand.
    show();
    // The switch is the context object here, so the connection ends with it and the captured
    // pointer is not used after its deletion.
    QObject::connect(&vm, b.changed, sw, show);
    QObject::connect(sw, &QAbstractButton::toggled, &vm, [&vm, b, member](bool on) { write(vm, b, member, on); });
    return sw;
}

template <typename Fields>
QLineEdit *boundField(VM &vm, Binding<Fields> b, QString Fields::*member, const QString &placeholder, const char *name,
                      QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1StringView(name));
    field->setPlaceholderText(placeholder);
    auto show = [field, &vm, b, member] {
        // When the user types, the write may come straight back as a change signal. The text is
        // then equal already and setText() is skipped; calling it would move the cursor to the end
        // in the middle of a word.
        const QString value = (vm.*b.get)().*member;
        if (field->text() != value)
            field->setText(value);
    };
    show();
    QObject::connect(&vm, b.changed, field, show);
    // textEdited() fires for the user's typing but not for setText(), so a refresh from the model
    // is not written back.
    QObject::connect(field, &QLineEdit::textEdited, &vm,
                     [&vm, b, member](const QString &text) { write(vm, b, member, text); });
    return field;
}

// A value the PBX holds that no option offers shows no option and is
// written back unchanged until the user picks one.
template <typename Fields, typename V>
QComboBox *boundPicker(VM &vm, Binding<Fields> b, V Fields::*member, const QList<std::pair<QString, V>> &options,
                       int width, const char *name, QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->setObjectName(QLatin1StringView(name));
    // The title is only displayed; the value travels as item data. Titles can be reworded without
    // touching what is stored in the model.
    for (const auto &[title, value] : options)
        picker->addItem(title, QVariant::fromValue(value));
    extform::stylePicker(picker, width);
    auto show = [picker, &vm, b, member] {
        // findData() gives -1 for an unknown value, and index -1 shows an empty picker. A
        // no-answer time of 35, for example, is not among the options: the picker stays blank and
        // the model keeps 35.
        picker->setCurrentIndex(picker->findData(QVariant::fromValue((vm.*b.get)().*member)));
    };
    show();
    QObject::connect(&vm, b.changed, picker, show);
    // activated() is emitted for a choice by the user and not for setCurrentIndex(), so a blank
    // picker never overwrites the model's value by itself.
    QObject::connect(picker, &QComboBox::activated, &vm,
                     [&vm, b, member, picker](int index) { write(vm, b, member, picker->itemData(index).value<V>()); });
    return picker;
}

QVBoxLayout *container(QWidget *page)
{
    // The layout is installed on the page at once; the tabs then add their cards from top to
    // bottom.
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(ui::margins(ui::Space::s20));
    v->setSpacing(ui::Space::s16);
    return v;
}

// The tab's save button, and a note while its group could not be read.
// The controls of a group not read from the PBX are off as well: edits that
// cannot be saved are not offered.
void addSaveButton(VM &vm, Group group, std::function<void()> save, const char *name, QVBoxLayout *column,
                   QWidget *page, const QList<QWidget *> &editables)
{
    // Call this last for a page: note, button and the closing stretch are appended to the column,
    // so anything added later would land below them.
    QWidget *note = extform::noteRow(QStringLiteral("exclamationmark.triangle.fill"), ui::Color::alert(),
                                     QStringLiteral("Estos ajustes no se han podido leer de la centralita: no se "
                                                    "guardará nada hasta que se lean."),
                                     page);
    note->setObjectName(QLatin1StringView(name) + QStringLiteral("-note"));
    column->addWidget(note);
    auto *button = new ExtensionSettingsSaveButton(page);
    button->setObjectName(QLatin1StringView(name));
    auto *holder = new QWidget(page);
    auto *h = new QVBoxLayout(holder);
    // The extra space above the button comes on top of the column's own spacing and sets it apart
    // from the cards.
    h->setContentsMargins(ui::Space::none, ui::Space::s8, ui::Space::none, ui::Space::none);
    h->addWidget(button);
    column->addWidget(holder);
    column->addStretch(1);
    // The list is copied into the lambda, but its widgets are not owned by it. They have to live
    // as long as the button, so a widget that is rebuilt while the page is open must not be in it.
    auto update = [&vm, group, button, note, editables] {
        // Three states result. While the first load runs, controls and button are off without a
        // note; if the group is still missing afterwards, the note appears; once it is loaded,
        // both are usable. During a save only the button is off, and the fields stay editable.
        const bool loaded = vm.isGroupLoaded(group);
        for (QWidget *w : editables)
            w->setEnabled(loaded);
        button->setBusy(vm.isSaving());
        button->setEnabled(!vm.isSaving() && loaded);
        note->setVisible(!loaded && !vm.isLoading());
    };
    update();
    // Loading, saving and new data are announced by separate signals, and the result depends on
    // several of them, so each one recomputes everything.
    for (auto signal : {&VM::isSavingChanged, &VM::isLoadingChanged, &VM::settingsChanged, &VM::extensionChanged})
        QObject::connect(&vm, signal, button, update);
    // The save callback is copied into the connection, as the parameter is gone when the click
    // comes.
    QObject::connect(button, &QAbstractButton::clicked, button, [save] { save(); });
}

// A circle of the colour at 15 % with the symbol on it.
class Badge final : public QWidget {
public:
    Badge(const QString &icon, const QColor &color, int diameter, int glyph, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_color(color), m_glyph(glyph)
    {
        // Fixed and square, so the ellipse drawn over the rectangle is a circle.
        setFixedSize(diameter, diameter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(m_color, 0.15));
        p.drawEllipse(QRectF(rect()));
        // Centred in logical units, with the icon rendered for the screen's pixel ratio.
        p.drawPixmap(QPointF((width() - m_glyph) / 2.0, (height() - m_glyph) / 2.0),
                     ui::icon(m_icon, m_color, m_glyph, devicePixelRatioF()));
    }

private:
    QString m_icon;
    QColor m_color;
    int m_glyph;
};

// The extension and its line state, rebuilt as the model learns them.
void fillIdentity(VM &vm, QVBoxLayout *slot, QWidget *host)
{
    // takeAt() hands over the item but not the deletion of its widget, so both are deleted.
    // Deleting at once, and not later, keeps old and new cards from being on the page together.
    while (QLayoutItem *item = slot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Without a known extension there is no card, and the slot stays empty until the next refill.
    if (const auto &ext = vm.extension_()) {
        QWidget *card = extform::panel(ui::Color::surface(), host);
        card->setObjectName(QStringLiteral("extensionCard"));
        auto *h = new QHBoxLayout(card);
        h->setContentsMargins(ui::margins(ui::Space::s16));
        h->setSpacing(ui::Space::s14);
        h->addWidget(new Badge(QStringLiteral("phone.fill"), ui::Color::brand(), 48, ui::Size::icon20, card));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::Space::s4);
        texts->addWidget(extform::label(ext->name, ui::Font::semibold16(), ui::Color::textPrimary(), card));
        texts->addWidget(extform::label(QStringLiteral("Extensión ") + ext->extensionNumber, ui::Font::regular12(),
                                        ui::Color::textSecondary(), card));
        h->addLayout(texts, 1);
        slot->addWidget(card);
    }
    // The line card needs both the settings and a terminal inside them; either may be missing, and
    // then the card is left out.
    if (vm.settings() && vm.settings()->terminal) {
        const TerminalSettings &t = *vm.settings()->terminal;
        // One flag decides symbol, colour and text, so the three cannot contradict each other.
        const bool registered = t.isRegistered();
        const QColor color = registered ? ui::Color::success() : ui::Color::alert();
        QWidget *card = extform::panel(ui::Color::surface(), host);
        card->setObjectName(QStringLiteral("lineCard"));
        auto *h = new QHBoxLayout(card);
        h->setContentsMargins(ui::margins(ui::Space::s14));
        h->setSpacing(ui::Space::s14);
        h->addWidget(new Badge(registered ? QStringLiteral("wifi") : QStringLiteral("wifi.slash"), color,
                               ui::Size::iconTileLarge, ui::Size::icon16, card));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::Space::s2);
        QLabel *state = extform::label(registered ? QStringLiteral("Registrada") : QStringLiteral("Desconectada"),
                                       ui::Font::medium14(), ui::Color::textPrimary(), card);
        state->setObjectName(QStringLiteral("lineState"));
        texts->addWidget(state);
        // The address line is left out when the address is absent and also when it is an empty
        // string.
        if (t.ip && !t.ip->isEmpty())
            texts->addWidget(extform::label(QStringLiteral("IP: ") + *t.ip,
                                            ui::poppinsFont(QFont::Normal, ui::FontSize::f11),
                                            ui::Color::textSecondary(), card));
        h->addLayout(texts, 1);
        slot->addWidget(card);
    }
    // On a refill the page may be on screen already, and a child created then is not visible
    // straight away. The loop relies on the slot holding widgets only: a spacer or nested layout
    // would give a null widget here.
    for (int i = 0; i < slot->count(); ++i)
        slot->itemAt(i)->widget()->show();
}

} // namespace

QWidget *general(VM &vm, QWidget *parent)
{
    auto *page = new QWidget(parent);
    QVBoxLayout *column = container(page);
    // The identity cards get a layout of their own, so a refill can empty it without touching the
    // cards below.
    auto *identity = new QVBoxLayout;
    identity->setSpacing(ui::Space::s16);
    column->addLayout(identity);
    auto refill = [&vm, identity, page] { fillIdentity(vm, identity, page); };
    refill();
    // Extension and settings can arrive separately, and each fills one of the two cards, so both
    // signals trigger the refill.
    QObject::connect(&vm, &VM::extensionChanged, page, refill);
    QObject::connect(&vm, &VM::settingsChanged, page, refill);

    QWidget *dnd = extform::switchCard(QStringLiteral("bell.slash.fill"), ui::Color::alert(),
                                       QStringLiteral("No molestar (DND)"),
                                       QStringLiteral("Rechaza todas las llamadas entrantes"),
                                       boundSwitch(vm, kGeneral, &GeneralFields::dndEnabled, "dndSwitch", page), page);
    QWidget *waiting = extform::switchCard(
        QStringLiteral("pause.circle.fill"), ui::Color::sky(), QStringLiteral("Llamada en espera"),
        QStringLiteral("Recibir otra llamada mientras está en línea"),
        boundSwitch(vm, kGeneral, &GeneralFields::callWaitingEnabled, "callWaitingSwitch", page), page);
    column->addWidget(dnd);
    column->addWidget(waiting);

    auto *noAnswer = new QVBoxLayout;
    noAnswer->setSpacing(ui::Space::s8);
    noAnswer->addWidget(extform::sectionLabel(QStringLiteral("Tiempo sin respuesta"), page));
    QList<std::pair<QString, qint64>> seconds;
    // The loop variable is qint64 so that the options have the same type as the field; the value 5
    // gets the title "5s".
    for (qint64 s : {5, 10, 15, 20, 25, 30, 45, 60})
        seconds.append({QString::number(s) + QStringLiteral("s"), s});
    // Created under the page and moved into its row further down, because the row is laid out by
    // hand here and not by pickerRow().
    QComboBox *picker = boundPicker(vm, kGeneral, &GeneralFields::noAnswerTimeout, seconds, 100, "noAnswerPicker", page);
    QWidget *row = new QWidget(page);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins({});
    h->addWidget(extform::label(QStringLiteral("Segundos antes de acción:"), ui::Font::regular14(),
                                ui::Color::textPrimary(), row));
    h->addStretch(1);
    picker->setParent(row);
    h->addWidget(picker);
    QWidget *timeCard = extform::card({row}, page,
                                      {ui::Space::s14, ui::Space::s14, ui::Space::s14 - ui::Space::s3, ui::Space::s14});
    noAnswer->addWidget(timeCard);
    // Replaces the zero margins set above. The card's right padding was reduced by s3, and the row
    // gives that much back inside itself, so the total inset stays s14 while the picker's focus
    // ring has room.
    h->setContentsMargins(ui::Space::none, ui::Space::none, ui::Space::s3, ui::Space::none);
    column->addLayout(noAnswer);
    // The identity cards are missing from the list on purpose: they have nothing to edit and are
    // deleted on each refill, which would leave dangling pointers.
    addSaveButton(vm, Group::general, [&vm] { vm.saveGeneral(); }, "save-general", column, page,
                  {dnd, waiting, timeCard});
    return page;
}

QWidget *voicemail(VM &vm, QWidget *parent)
{
    auto *page = new QWidget(parent);
    QVBoxLayout *column = container(page);
    QWidget *header = extform::switchCard(QStringLiteral("recordingtape"), ui::Color::success(),
                                          QStringLiteral("Buzón de voz"), QStringLiteral("Los llamantes pueden dejar mensajes"),
                                          boundSwitch(vm, kVoicemail, &VoicemailFields::vmActive, "vmSwitch", page), page);
    column->addWidget(header);

    QLineEdit *pin = boundField(vm, kVoicemail, &VoicemailFields::vmPin, QStringLiteral("3-12 dígitos"), "vmPin", page);
    // The characters are masked on screen, and the length limit is the upper end of the range in
    // the placeholder.
    pin->setEchoMode(QLineEdit::Password);
    pin->setMaxLength(12);
    QWidget *access = extform::card(
        {extform::textFieldRow(QStringLiteral("PIN del buzón"), pin, page),
         extform::textFieldRow(QStringLiteral("Extensión operador (tecla 0)"),
                               boundField(vm, kVoicemail, &VoicemailFields::vmExitOperator, QStringLiteral("Ej: 100"),
                                          "vmExit", page),
                               page),
         extform::textFieldRow(QStringLiteral("Borrar mensajes tras (días)"),
                               boundField(vm, kVoicemail, &VoicemailFields::vmAutoDelDays, QStringLiteral("Sin límite"),
                                          "vmDays", page),
                               page)},
        page);
    // The second string of each pair is what the model holds and has to match it exactly,
    // including case, to be found by the picker.
    const QList<std::pair<QString, QString>> notify{{QStringLiteral("Con adjunto"), QStringLiteral("message")},
                                                    {QStringLiteral("Solo alerta"), QStringLiteral("alert")}};
    QWidget *delivery = extform::card(
        {extform::pickerRow(QStringLiteral("Notificación email"),
                            boundPicker(vm, kVoicemail, &VoicemailFields::vmNotify, notify, 130, "vmNotify", page), page),
         extform::toggleRow(QStringLiteral("Directorio de empresa"),
                            boundSwitch(vm, kVoicemail, &VoicemailFields::vmDirectory, "vmDirectory", page), page),
         extform::toggleRow(QStringLiteral("Leer sobre del mensaje"),
                            boundSwitch(vm, kVoicemail, &VoicemailFields::vmEnvelope, "vmEnvelope", page), page)},
        page);
    access->setObjectName(QStringLiteral("vmAccess"));
    delivery->setObjectName(QStringLiteral("vmDelivery"));
    column->addWidget(access);
    column->addWidget(delivery);
    // Both cards follow the master switch: with voicemail off only the header stays. Hiding does
    // not clear the fields, so their values are back when it is switched on again.
    auto follow = [&vm, access, delivery] {
        access->setVisible(vm.voicemail().vmActive);
        delivery->setVisible(vm.voicemail().vmActive);
    };
    follow();
    // The signal fires for edits of the user and for values from the model alike, so the cards
    // follow in both cases.
    QObject::connect(&vm, &VM::voicemailChanged, page, follow);
    // Visibility and enabling are separate: follow() shows or hides by the switch, while this
    // turns header and cards off as long as the group is not loaded.
    addSaveButton(vm, Group::voicemail, [&vm] { vm.saveVoicemail(); }, "save-voicemail", column, page,
                  {header, access, delivery});
    return page;
}

QWidget *recording(VM &vm, QWidget *parent)
{
    auto *page = new QWidget(parent);
    QVBoxLayout *column = container(page);
    QWidget *header = extform::switchCard(QStringLiteral("circle.fill"), ui::Color::alert(),
                                          QStringLiteral("Grabación de llamadas"),
                                          QStringLiteral("Grabar las conversaciones telefónicas"),
                                          boundSwitch(vm, kRecording, &RecordingFields::recActive, "recSwitch", page), page);
    column->addWidget(header);
    // The numbers are the stored values and the order is the order in the list; a stored 2 shows
    // "Automática".
    const QList<std::pair<QString, qint64>> modes{{QStringLiteral("Nunca"), 0},
                                                  {QStringLiteral("Manual (*1)"), 1},
                                                  {QStringLiteral("Automática"), 2},
                                                  {QStringLiteral("Conferencias"), 3}};
    QWidget *details = extform::card(
        {extform::pickerRow(QStringLiteral("Modo de grabación"),
                            boundPicker(vm, kRecording, &RecordingFields::recTrigger, modes, 140, "recTrigger", page), page),
         extform::textFieldRow(QStringLiteral("Borrar grabaciones tras (días)"),
                               boundField(vm, kRecording, &RecordingFields::recAutoDelDays, QStringLiteral("Sin límite"),
                                          "recDays", page),
                               page)},
        page);
    details->setObjectName(QStringLiteral("recDetails"));
    QWidget *legal = extform::noteRow(QStringLiteral("exclamationmark.triangle.fill"), ui::Color::warning(),
                                      QStringLiteral("La grabación puede estar sujeta a regulaciones legales (RGPD/LOPD)."),
                                      page);
    column->addWidget(details);
    column->addWidget(legal);
    // The legal note appears together with the details, as it concerns only an extension that
    // records.
    auto follow = [&vm, details, legal] {
        details->setVisible(vm.recording().recActive);
        legal->setVisible(vm.recording().recActive);
    };
    follow();
    QObject::connect(&vm, &VM::recordingChanged, page, follow);
    // The legal note is left out of the list because it holds no control to switch off.
    addSaveButton(vm, Group::recording, [&vm] { vm.saveRecording(); }, "save-recording", column, page,
                  {header, details});
    return page;
}

QWidget *sip(VM &vm, QWidget *parent)
{
    auto *page = new QWidget(parent);
    QVBoxLayout *column = container(page);
    column->addWidget(extform::sectionLabel(QStringLiteral("Protocolo SIP"), page));
    const QList<std::pair<QString, QString>> dtmf{{QStringLiteral("RFC 2833"), QStringLiteral("rfc2833")},
                                                  {QStringLiteral("In-band"), QStringLiteral("inband")},
                                                  {QStringLiteral("SIP INFO"), QStringLiteral("info")},
                                                  {QStringLiteral("Auto"), QStringLiteral("auto")}};
    const QList<std::pair<QString, QString>> transport{{QStringLiteral("UDP"), QStringLiteral("udp")},
                                                       {QStringLiteral("TCP"), QStringLiteral("tcp")},
                                                       {QStringLiteral("TLS"), QStringLiteral("tls")}};
    // Titles and stored values differ in places, as in "SDES+DTLS" for "SDES/DTLS-SRTP". The
    // comparison is case-sensitive, so "none" would not select "Ninguna", which is stored as
    // "None".
    const QList<std::pair<QString, QString>> encryption{{QStringLiteral("Ninguna"), QStringLiteral("None")},
                                                        {QStringLiteral("SDES"), QStringLiteral("SDES")},
                                                        {QStringLiteral("DTLS-SRTP"), QStringLiteral("DTLS-SRTP")},
                                                        {QStringLiteral("SDES+DTLS"), QStringLiteral("SDES/DTLS-SRTP")}};
    QList<QWidget *> cards;
    // Puts a card in the column and in the list for the save button in one step, so a card added
    // this way is also switched off while the group is not loaded. Section labels and the note go
    // to the column directly.
    auto add = [&](QWidget *card) {
        cards.append(card);
        column->addWidget(card);
    };
    add(extform::card(
        {extform::pickerRow(QStringLiteral("DTMF"), boundPicker(vm, kSip, &SipFields::sipDtmf, dtmf, 140, "sipDtmf", page),
                            page),
         extform::pickerRow(QStringLiteral("Transporte"),
                            boundPicker(vm, kSip, &SipFields::sipTransport, transport, 140, "sipTransport", page), page),
         extform::pickerRow(QStringLiteral("Encriptación"),
                            boundPicker(vm, kSip, &SipFields::sipEncryption, encryption, 140, "sipEncryption", page),
                            page)},
        page, {16, 5, 13, 5}));
    add(extform::card(
        {extform::textFieldRow(QStringLiteral("Restringir IP de registro"),
                               boundField(vm, kSip, &SipFields::sipLimitIP, QStringLiteral("Ej: 192.168.1.0/24"),
                                          "sipLimitIP", page),
                               page)},
        page));
    column->addWidget(extform::sectionLabel(QStringLiteral("Opciones avanzadas"), page));
    add(extform::card(
        {extform::toggleRow(QStringLiteral("Qualify (NAT keep-alive)"),
                            boundSwitch(vm, kSip, &SipFields::sipQualify, "sipQualify", page), page),
         extform::toggleRow(QStringLiteral("Publicar estado (BLF)"),
                            boundSwitch(vm, kSip, &SipFields::sipPublishStatus, "sipPublish", page), page),
         extform::toggleRow(QStringLiteral("Permitir Re-INVITE"),
                            boundSwitch(vm, kSip, &SipFields::sipAllowReInvite, "sipReInvite", page), page),
         extform::toggleRow(QStringLiteral("Forzar MWI"), boundSwitch(vm, kSip, &SipFields::sipForceMWI, "sipMWI", page),
                            page)},
        page));
    column->addWidget(extform::noteRow(QStringLiteral("shield.fill"), ui::Color::sky(),
                                       QStringLiteral("Para máxima seguridad: TLS + SDES/DTLS-SRTP. Si usa NAT, active Qualify."),
                                       page));
    // This tab has no master switch, so its cards stay visible throughout and depend only on
    // whether the group is loaded.
    addSaveButton(vm, Group::sip, [&vm] { vm.saveSipPreferences(); }, "save-sip", column, page, cards);
    return page;
}

} // namespace exttabs
