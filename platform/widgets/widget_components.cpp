/*
 * Tells the component registry which type names exist and which fields and operations each one
 * offers. RegisterWidgetComponents runs two groups, one for widgets and one for sound and
 * animation, and each entry ties text names to member pointers. Plain members go through Field,
 * while enums and values with more than one accepted form go through CustomField with a reader
 * that takes the component, the JSON value and the load context. Such a reader returns true when
 * it has stored the value, and otherwise the result of reporting the failure.
 */
#include "platform/widgets/widget_components.h"

#include "platform/animation/animator.h"
#include "platform/animation/particle_effect.h"
#include "platform/animation/path_follower.h"
#include "platform/animation/tween_player.h"
#include "platform/audio/audio_player.h"
#include "platform/registry.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/layout.h"
#include "platform/widgets/opacity_group.h"
#include "platform/widgets/pattern_source.h"
#include "platform/widgets/raw_image.h"
#include "platform/widgets/scroll_bar.h"
#include "platform/widgets/scroll_view.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/text.h"
#include "platform/widgets/text_entry.h"
#include "platform/widgets/toggle.h"

#include <initializer_list>
#include <utility>

namespace platform {

using nlohmann::json;

namespace {

// Pairs each accepted name with its enum value. The order matters too, because EnumField also
// accepts a position in the list.
template <typename E>
using EnumNames = std::initializer_list<std::pair<const char*, E>>;

// Builds the reader for an enum member. It accepts a name or a whole number that counts from 0
// through `names`, and writes the member only on a match, so a rejected value leaves the component
// as it was.
template <typename C, typename E>
auto EnumField(E C::*member, EnumNames<E> names) {
    // An initializer_list does not own its items, and the array behind a braced argument is gone
    // after the registering statement. The reader runs later, so it captures a vector of its own.
    std::vector<std::pair<const char*, E>> copy(names.begin(), names.end());
    return [member, copy](C& component, const json& value, LoadContext& ctx) {
        // Names must match exactly, including upper and lower case.
        for (const auto& [name, item] : copy) {
            if (value.is_string() && value.get<std::string>() == name) {
                component.*member = item;
                return true;
            }
        }
        // The number is a position in the list, not the enum's numeric value: for Text's
        // alignment, 1 gives Center because it is listed second. Reordering a list therefore
        // changes what existing numbers mean.
        if (value.is_number_integer()) {
            const auto index = value.get<std::int64_t>();
            // Checked as a signed number before the cast to size_t, so -1 is refused instead of
            // becoming a huge index.
            if (index >= 0 && index < static_cast<std::int64_t>(copy.size())) {
                component.*member = copy[static_cast<std::size_t>(index)].second;
                return true;
            }
        }
        // The message lists the names in order, for example "expected one of Restart, Yoyo". A
        // wrong type, an unknown name and a number out of range all end here.
        std::string allowed;
        for (const auto& [name, item] : copy) allowed += (allowed.empty() ? "" : ", ") + std::string(name);
        return ctx.Fail("expected one of " + allowed);
    };
}

// Shared by TweenPlayer and PathFollower, so both accept the same names and positions. A new ease
// belongs at the end, to keep the existing numbers valid.
const EnumNames<animation::Ease> kEases = {{"Linear", animation::Ease::Linear},
                                           {"OutQuad", animation::Ease::OutQuad},
                                           {"InOutQuad", animation::Ease::InOutQuad}};
const EnumNames<animation::LoopType> kLoopTypes = {{"Restart", animation::LoopType::Restart},
                                                   {"Yoyo", animation::LoopType::Yoyo}};

// The strings are the names that data refers to, so renaming a C++ member is harmless as long as
// its string stays, while changing a string breaks the data that uses it.
void RegisterWidgets(ComponentRegistry& registry) {
    using namespace widgets;
    registry.Register<Canvas>("Canvas")
        .Field("referenceSize", &Canvas::referenceSize)
        .Field("background", &Canvas::background);
    registry.Register<OpacityGroup>("OpacityGroup").Field("alpha", &OpacityGroup::alpha);

    // Both alignments take names or positions; 0 is Left for one and Top for the other. The
    // SetText operation merely assigns the `text` member, as Text has no change event.
    registry.Register<Text>("Text")
        .Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("color", &Text::color)
        .CustomField("alignment", EnumField(&Text::alignment, {{"Left", HorizontalAlignment::Left},
                                                               {"Center", HorizontalAlignment::Center},
                                                               {"Right", HorizontalAlignment::Right}}))
        .CustomField("verticalAlignment",
                     EnumField(&Text::verticalAlignment, {{"Top", VerticalAlignment::Top},
                                                          {"Middle", VerticalAlignment::Middle},
                                                          {"Bottom", VerticalAlignment::Bottom}}))
        .Field("wrap", &Text::wrap)
        .Field("outlineWidth", &Text::outlineWidth)
        .Field("outlineColor", &Text::outlineColor)
        .Operation("SetText", &Text::SetText);

    // `shape` and `fillMethod` are enums and need a name list, in which position 0 means Rectangle
    // and None. The other members are given directly as member pointers.
    registry.Register<Image>("Image")
        .Field("picture", &Image::picture)
        .Field("color", &Image::color)
        .CustomField("shape", EnumField(&Image::shape, {{"Rectangle", ImageShape::Rectangle},
                                                        {"RoundedRectangle", ImageShape::RoundedRectangle},
                                                        {"Circle", ImageShape::Circle},
                                                        {"Star", ImageShape::Star}}))
        .Field("cornerRadius", &Image::cornerRadius)
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("fillAmount", &Image::fillAmount)
        .CustomField("fillMethod", EnumField(&Image::fillMethod, {{"None", FillMethod::None},
                                                                  {"Horizontal", FillMethod::Horizontal},
                                                                  {"Vertical", FillMethod::Vertical},
                                                                  {"Radial", FillMethod::Radial}}))
        .Field("fillOrigin", &Image::fillOrigin)
        .Operation("SetFillAmount", &Image::SetFillAmount)
        .Operation("SetPicture", &Image::SetPicture);

    registry.Register<PatternSource>("PatternSource")
        .Field("width", &PatternSource::width)
        .Field("height", &PatternSource::height);
    registry.Register<RawImage>("RawImage")
        .Field("color", &RawImage::color)
        .Field("preserveAspect", &RawImage::preserveAspect);

    // Besides its colours and scale, the button offers its onClick event as a field and Click as
    // an operation, so a click can be set off by name as well as by the pointer.
    registry.Register<Button>("Button")
        .Field("interactable", static_cast<bool Button::*>(&Button::interactable))
        .Field("onClick", &Button::onClick)
        .Field("normalColor", &Button::normalColor)
        .Field("pressedColor", &Button::pressedColor)
        .Field("disabledColor", &Button::disabledColor)
        .Field("pressedScale", &Button::pressedScale)
        .Operation("Click", &Button::Click);

    // `interactable` is inherited, so its plain member pointer has the base class's type. The cast
    // turns it into a member of Slider, matching the component being registered; the widgets below
    // do the same. The `value` field names the member itself, whereas the SetValue operation
    // clamps, rounds and raises onValueChanged.
    registry.Register<Slider>("Slider")
        .Field("interactable", static_cast<bool Slider::*>(&Slider::interactable))
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("value", &Slider::value)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Field("onValueChanged", &Slider::onValueChanged)
        .Field("trackColor", &Slider::trackColor)
        .Field("fillColor", &Slider::fillColor)
        .Field("handleColor", &Slider::handleColor)
        .Operation("SetValue", &Slider::SetValue);

    // ScrollBar and ScrollView each declare their own Direction enum, so the two name lists are
    // written out separately although the names are equal.
    registry.Register<ScrollBar>("ScrollBar")
        .Field("interactable", static_cast<bool ScrollBar::*>(&ScrollBar::interactable))
        .Field("value", &ScrollBar::value)
        .Field("size", &ScrollBar::size)
        .CustomField("direction",
                     EnumField(&ScrollBar::direction, {{"Vertical", ScrollBar::Direction::Vertical},
                                                       {"Horizontal", ScrollBar::Direction::Horizontal}}))
        .Field("onValueChanged", &ScrollBar::onValueChanged)
        .Field("trackColor", &ScrollBar::trackColor)
        .Field("handleColor", &ScrollBar::handleColor)
        .Operation("SetValue", &ScrollBar::SetValue);

    // `content` and `scrollBar` are pointers to other parts of the screen and may stay null, which
    // the view's methods check for. With a bar set, the bar's value wins over the view's
    // configured `value`: OnAfterFrame copies it whenever the two differ and the view is not
    // pressed.
    registry.Register<ScrollView>("ScrollView")
        .Field("interactable", static_cast<bool ScrollView::*>(&ScrollView::interactable))
        .Field("content", &ScrollView::content)
        .Field("scrollBar", &ScrollView::scrollBar)
        .CustomField("direction",
                     EnumField(&ScrollView::direction, {{"Vertical", ScrollView::Direction::Vertical},
                                                        {"Horizontal", ScrollView::Direction::Horizontal}}))
        .Field("value", &ScrollView::value)
        .Field("onValueChanged", &ScrollView::onValueChanged)
        .Operation("SetValue", &ScrollView::SetValue);
    // Has no fields: its mere presence on an object is what ClipsChildren looks for.
    registry.Register<Mask>("Mask");

    // SetIsOn does nothing when the state is already the wanted one, while Flip always changes it
    // and so raises onValueChanged every time.
    registry.Register<Toggle>("Toggle")
        .Field("interactable", static_cast<bool Toggle::*>(&Toggle::interactable))
        .Field("isOn", &Toggle::isOn)
        .Field("onValueChanged", &Toggle::onValueChanged)
        .Field("onColor", &Toggle::onColor)
        .Field("offColor", &Toggle::offColor)
        .Field("knobColor", &Toggle::knobColor)
        .Operation("SetIsOn", &Toggle::SetIsOn)
        .Operation("Flip", &Toggle::Flip);

    // The `characterLimit` is applied in SetText, which typing also goes through, and not by the
    // `text` member itself. Focus and Unfocus are operations, so an edit can be started and ended
    // without a pointer.
    registry.Register<TextEntry>("TextEntry")
        .Field("interactable", static_cast<bool TextEntry::*>(&TextEntry::interactable))
        .Field("text", &TextEntry::text)
        .Field("placeholder", &TextEntry::placeholder)
        .Field("characterLimit", &TextEntry::characterLimit)
        .Field("font", &TextEntry::font)
        .Field("fontSize", &TextEntry::fontSize)
        .Field("textColor", &TextEntry::textColor)
        .Field("placeholderColor", &TextEntry::placeholderColor)
        .Field("boxColor", &TextEntry::boxColor)
        .Field("borderColor", &TextEntry::borderColor)
        .Field("onValueChanged", &TextEntry::onValueChanged)
        .Field("onEndEdit", &TextEntry::onEndEdit)
        .Operation("SetText", &TextEntry::SetText)
        .Operation("Focus", &TextEntry::Focus)
        .Operation("Unfocus", &TextEntry::Unfocus);
}

// Covers the components that play something. The `ease` and `loopType` fields of the tween and
// path players use the shared lists above, so the two stay alike.
void RegisterSoundAndAnimation(ComponentRegistry& registry) {
    using namespace animation;
    registry.Register<audio::AudioPlayer>("AudioPlayer")
        .Field("clip", &audio::AudioPlayer::clip)
        .Field("volume", &audio::AudioPlayer::volume)
        .Field("loop", &audio::AudioPlayer::loop)
        .Field("playOnStart", &audio::AudioPlayer::playOnStart)
        .Operation("Play", &audio::AudioPlayer::Play)
        .Operation("Stop", &audio::AudioPlayer::Stop)
        .Operation("SetVolume", &audio::AudioPlayer::SetVolume)
        .Operation("SetClip", &audio::AudioPlayer::SetClip);

    // The controller can be given in two forms, a string or a controller written out in place,
    // which is why it has its own reader.
    registry.Register<Animator>("Animator")
        .CustomField("controller",
                     [](Animator& animator, const json& value, LoadContext& ctx) {
                         // A string is just stored in `controller`; nothing is parsed or looked up
                         // at this point.
                         if (value.is_string()) {
                             animator.controller = value.get<std::string>();
                             return true;
                         }
                         // Any value that is not a string is parsed at once as a controller.
                         auto parsed = ParseAnimatorController(value);
                         // Returns before SetController, so a controller that does not parse
                         // leaves the animator untouched and its error text becomes the load
                         // error.
                         if (!parsed.ok())
                             return ctx.Fail(parsed.status().message());
                         // Moves the parsed controller out of the result instead of copying it;
                         // `parsed` is not used afterwards.
                         animator.SetController(std::move(parsed).value());
                         return true;
                     })
        .Field("onAnimationEvent", &Animator::onAnimationEvent)
        .Operation("SetTrigger", &Animator::SetTrigger)
        .Operation("Play", &Animator::Play);

    // A generic lambda, so the builder's type need not be named. It holds the field list once for
    // the two names registered below, and a field added here reaches both.
    auto particles = [](auto builder) {
        using P = ParticleEffect;
        builder.Field("burstCount", &P::burstCount)
            .Field("colors", &P::colors)
            .CustomField("pieceShape", EnumField(&P::pieceShape, {{"Strip", P::PieceShape::Strip},
                                                                  {"Circle", P::PieceShape::Circle},
                                                                  {"Star", P::PieceShape::Star}}))
            .Field("pieceSize", &P::pieceSize)
            .Field("lifetime", &P::lifetime)
            .Field("fadeTime", &P::fadeTime)
            .Field("speedMin", &P::speedMin)
            .Field("speedMax", &P::speedMax)
            .Field("angle", &P::angle)
            .Field("spread", &P::spread)
            .Field("gravity", &P::gravity)
            .Field("drag", &P::drag)
            .Field("playOnStart", &P::playOnStart)
            .Field("repeatEvery", &P::repeatEvery)
            .Field("seed", &P::seed)
            .Operation("Play", &P::Play)
            .Operation("Burst", &P::Burst)
            .Operation("Stop", &P::Stop)
            .Operation("Clear", &P::Clear);
    };
    // Both names create the same ParticleEffect type and differ only in the name.
    particles(registry.Register<ParticleEffect>("ParticleEffect"));
    // Confetti is the particle effect with its default settings, under the name screens use.
    particles(registry.Register<ParticleEffect>("Confetti"));

    // `property` chooses what is animated and `to` gives the target value. PositionX and PositionY
    // come last in the list, so as numbers they are 4 and 5.
    registry.Register<TweenPlayer>("TweenPlayer")
        .CustomField("property",
                     EnumField(&TweenPlayer::property, {{"Position", TweenPlayer::Property::Position},
                                                        {"Rotation", TweenPlayer::Property::Rotation},
                                                        {"Scale", TweenPlayer::Property::Scale},
                                                        {"Height", TweenPlayer::Property::Height},
                                                        {"PositionX", TweenPlayer::Property::PositionX},
                                                        {"PositionY", TweenPlayer::Property::PositionY}}))
        .CustomField("to",
                     [](TweenPlayer& player, const json& value, LoadContext& ctx) {
                         // A single number fills the first component and sets the others to 0, so
                         // 45 is stored as {45, 0, 0}.
                         if (value.is_number()) {
                             player.to = {value.get<float>(), 0.0f, 0.0f};
                             return true;
                         }
                         // Anything else is left to the usual Vec3 reader, whose result is passed
                         // on, so its failures count as failures of this field.
                         return FieldCodec<Vec3>::Read(value, player.to, ctx);
                     })
        .Field("duration", &TweenPlayer::duration)
        .Field("delay", &TweenPlayer::delay)
        .CustomField("ease", EnumField(&TweenPlayer::ease, kEases))
        .Field("loops", &TweenPlayer::loops)
        .CustomField("loopType", EnumField(&TweenPlayer::loopType, kLoopTypes))
        .Field("playOnStart", &TweenPlayer::playOnStart)
        .Field("onComplete", &TweenPlayer::onComplete)
        .Operation("Play", &TweenPlayer::Play)
        .Operation("Pause", &TweenPlayer::Pause)
        .Operation("Resume", &TweenPlayer::Resume)
        .Operation("Kill", &TweenPlayer::Kill);

    // Close to TweenPlayer, but it takes a list of waypoints instead of a property and a target.
    // Its operations include ResetToStart, and neither Resume nor Kill is registered for it.
    registry.Register<PathFollower>("PathFollower")
        .Field("waypoints", &PathFollower::waypoints)
        .Field("duration", &PathFollower::duration)
        .CustomField("ease", EnumField(&PathFollower::ease, kEases))
        .Field("loops", &PathFollower::loops)
        .CustomField("loopType", EnumField(&PathFollower::loopType, kLoopTypes))
        .Field("playOnStart", &PathFollower::playOnStart)
        .Field("onComplete", &PathFollower::onComplete)
        .Operation("Play", &PathFollower::Play)
        .Operation("Pause", &PathFollower::Pause)
        .Operation("ResetToStart", &PathFollower::ResetToStart);
}

}  // namespace

// The one function here that other code can call, since the rest is in an unnamed namespace. The
// registry has to be filled before data that uses these component names is loaded.
void RegisterWidgetComponents(ComponentRegistry& registry) {
    RegisterWidgets(registry);
    RegisterSoundAndAnimation(registry);
}

}  // namespace platform
