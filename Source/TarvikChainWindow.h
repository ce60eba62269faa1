#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KorvaneTarvikAudioProcessor;
class TarvikChainView;

/** The panel that explains the signal chain: a title bar with a close button over the signal-chain
    view. The editor adds it as a child and shows it over the whole faceplate. Closing it (close
    button or Escape) only hides it, so the same panel comes back the next time. */
class TarvikChainWindow : public juce::Component
{
public:
    explicit TarvikChainWindow (KorvaneTarvikAudioProcessor&);
    ~TarvikChainWindow() override;

    static constexpr int titleBarHeight = 30;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Escape with no modifier hides the panel; every other key goes on to the parents. */
    bool keyPressed (const juce::KeyPress&) override;

    TarvikChainView& view() noexcept { return *chainView; }
    juce::Button& closeButton() noexcept { return *close; }

private:
    /** The title bar's close button: a red cross on the title bar's colour. */
    class CloseButton : public juce::Button
    {
    public:
        CloseButton() : juce::Button ("close") { setWantsKeyboardFocus (false); }
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    juce::Rectangle<int> titleBarArea() const noexcept { return { 1, 1, getWidth() - 2, titleBarHeight }; }

    std::unique_ptr<TarvikChainView> chainView;
    std::unique_ptr<CloseButton> close;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvikChainWindow)
};
