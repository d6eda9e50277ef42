/*
 * Gives a window control an accessible object whose description is computed each time a screen
 * reader asks, while every other question goes to the system's standard object for that control.
 * DescribeOnRequest subclasses the control with AnswerReaders. On a client-area WM_GETOBJECT,
 * AnswerReaders wraps the standard object, or none, in a DescribedControl and hands it to the
 * reader through LresultFromObject. The oleacc and oleaut32 functions are looked up on the first
 * such request and shared by all controls after that. DescribedControl counts its own references
 * and deletes itself, releasing the standard object, when the last one goes.
 */
#include "AccessibleControl.h"

#include "serial/win32/LibraryFunction.h"

#include <commctrl.h>
#include <oleacc.h>

#include <optional>

namespace horavox {

namespace {

// The functions of the accessibility and automation libraries the objects use, looked up
// when a screen reader first asks, so that a start without one loads neither.
struct AccessibilityFunctions {
    decltype(&::CreateStdAccessibleObject) createStandard = nullptr;
    decltype(&::LresultFromObject) resultFromObject = nullptr;
    decltype(&::SysAllocString) allocString = nullptr;
};

// Returns whether the lookup gave a non-null pointer, so the caller can stop at the first function
// that is missing.
template <typename Function> bool Find(HMODULE library, const char* name, Function& function) {
    function = LibraryFunction<Function>(library, name);
    return function != nullptr;
}

// System32 is searched first, so a DLL of the same name beside the program is not picked up; if
// that call fails, the normal search order is tried.
HMODULE LoadSystemLibrary(const wchar_t* name) {
    HMODULE library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return library != nullptr ? library : LoadLibraryW(name);
}

// The libraries are never freed: a reader may hold an object until the program ends.
std::optional<AccessibilityFunctions> LoadFunctions() {
    HMODULE oleacc = LoadSystemLibrary(L"oleacc.dll");
    HMODULE oleaut = LoadSystemLibrary(L"oleaut32.dll");
    AccessibilityFunctions f;
    // Any missing function makes the whole set unusable, so a partial set is never returned and
    // callers see either every pointer or none.
    if (!Find(oleacc, "CreateStdAccessibleObject", f.createStandard) ||
        !Find(oleacc, "LresultFromObject", f.resultFromObject) ||
        !Find(oleaut, "SysAllocString", f.allocString))
        return std::nullopt;
    return f;
}

// Null when any function was missing; callers must check before using a pointer.
const AccessibilityFunctions* Accessibility() {
    // Only the UI thread asks; looked up once and only read afterwards.
    static const std::optional<AccessibilityFunctions> functions = LoadFunctions();
    return functions ? &*functions : nullptr;
}

// CHILDID_SELF asks about the control itself rather than one of its child elements.
bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The system's object for the control, with the description asked from the window. A
// system without one (Wine 8 makes none for an edit box) leaves the description alone.
class DescribedControl final : public IAccessible, public IOleWindow {
public:
    // Takes over the one reference held on `standard`, which may be null; the count starts at 1
    // for the caller that creates it.
    DescribedControl(HWND control, DescribeControl describe, IAccessible* standard)
        : control_(control), describe_(describe), standard_(standard) {}
    DescribedControl(const DescribedControl&) = delete;
    DescribedControl& operator=(const DescribedControl&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        // IUnknown and IDispatch hand out the same IAccessible pointer, so both queries give the
        // same identity, as COM requires.
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) ||
            riid == __uuidof(IAccessible))
            *object = static_cast<IAccessible*>(this);
        else if (riid == __uuidof(IOleWindow))
            *object = static_cast<IOleWindow*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied before a possible delete, so the return never reads a freed member.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    // IOleWindow: the control this object stands for.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (window == nullptr)
            return E_POINTER;
        *window = control_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IAccessible: the description of the control itself; the rest is the system's.
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        // Questions about child elements pass to the standard object unchanged; without one,
        // E_INVALIDARG.
        if (!IsSelf(child))
            return Standard() ? standard_->get_accDescription(child, description) : E_INVALIDARG;
        if (description == nullptr)
            return E_POINTER;
        *description = nullptr;
        // A reader may keep the object after the control is destroyed; IsWindow then gives empty
        // text, which falls back below. Accessibility() cannot be null here, because the object is
        // only made after it returned the functions, and that result never changes.
        const std::wstring text = IsWindow(control_) ? describe_(control_) : std::wstring();
        // With nothing to say, the standard object's own description is used; without one, S_FALSE
        // with a null BSTR.
        if (text.empty())
            return Standard() ? standard_->get_accDescription(child, description) : S_FALSE;
        *description = Accessibility()->allocString(text.c_str());
        // A null from SysAllocString means the string could not be allocated.
        return *description != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // IDispatch and the rest of IAccessible, as the system's object answers them.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // Every remaining method forwards to the standard object, or answers E_NOTIMPL when there
        // is none.
        return Standard() ? standard_->GetTypeInfoCount(count) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return Standard() ? standard_->GetTypeInfo(index, locale, info) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return Standard() ? standard_->GetIDsOfNames(riid, names, count, locale, ids) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* wrongArgument) override {
        return Standard() ? standard_->Invoke(member, riid, locale, flags, parameters, result,
                                              exception, wrongArgument)
                          : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return Standard() ? standard_->get_accParent(parent) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        return Standard() ? standard_->get_accChildCount(count) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return Standard() ? standard_->get_accChild(child, object) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return Standard() ? standard_->get_accName(child, name) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return Standard() ? standard_->get_accValue(child, value) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return Standard() ? standard_->get_accRole(child, role) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return Standard() ? standard_->get_accState(child, state) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return Standard() ? standard_->get_accHelp(child, help) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return Standard() ? standard_->get_accHelpTopic(file, child, topic) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return Standard() ? standard_->get_accKeyboardShortcut(child, shortcut) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return Standard() ? standard_->get_accFocus(child) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return Standard() ? standard_->get_accSelection(children) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return Standard() ? standard_->get_accDefaultAction(child, action) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return Standard() ? standard_->accSelect(flags, child) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        return Standard() ? standard_->accLocation(left, top, width, height, child) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return Standard() ? standard_->accNavigate(direction, start, end) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
        return Standard() ? standard_->accHitTest(x, y, child) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return Standard() ? standard_->accDoDefaultAction(child) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return Standard() ? standard_->put_accName(child, name) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return Standard() ? standard_->put_accValue(child, value) : E_NOTIMPL;
    }

private:
    // Private, so the object is destroyed only through Release when its count reaches zero.
    ~DescribedControl() {
        if (standard_ != nullptr)
            standard_->Release();
    }
    bool Standard() const { return standard_ != nullptr; }

    HWND control_;
    DescribeControl describe_;
    IAccessible* standard_; // owned reference, or nullptr
    // The first reference belongs to AnswerReaders, which drops it once the reader holds its own.
    ULONG references_ = 1;
};

// A subclass procedure: the describe function travels in the subclass's reference data, so one
// procedure serves controls with different descriptions.
LRESULT CALLBACK AnswerReaders(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR /*id*/, DWORD_PTR describe) {
    // OBJID_CLIENT is negative; cutting lParam to LONG matches it whatever the upper bits of a
    // 64-bit lParam hold.
    if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
        // Without the library functions, the message goes to default processing and the control
        // answers as if it had no subclass.
        if (const AccessibilityFunctions* f = Accessibility()) {
            IAccessible* standard = nullptr;
            // On failure the pointer is forced to null, so DescribedControl answers only its own
            // description.
            if (FAILED(f->createStandard(control, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&standard))))
                standard = nullptr;
            auto* described = new DescribedControl(
                control, reinterpret_cast<DescribeControl>(describe), standard);
            // LresultFromObject keeps its own reference for the reader when it succeeds.
            const LRESULT result = f->resultFromObject(__uuidof(IAccessible), wParam,
                                                       static_cast<IAccessible*>(described));
            // Drops the creation reference; whatever LresultFromObject did not keep is freed here.
            described->Release(); // the reader holds its own reference now
            return result;
        }
    }
    // Removes the subclass on the window's last message, with the same id 1 used when it was
    // installed.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(control, AnswerReaders, 1);
    return DefSubclassProc(control, message, wParam, lParam);
}

} // namespace

// Id 1 names this subclass; calling again for the same control and procedure updates the describe
// function instead of adding a second subclass.
void DescribeOnRequest(HWND control, DescribeControl describe) {
    SetWindowSubclass(control, AnswerReaders, 1, reinterpret_cast<DWORD_PTR>(describe));
}

} // namespace horavox
