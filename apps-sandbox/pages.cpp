#include "apps-sandbox/pages.hpp"

#include "base/utf8.hpp"

#include <charconv>
#include <limits>

namespace wemb_apps_sandbox::window {

namespace {

constexpr std::string_view kPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'";
constexpr std::string_view kFamilies = "\"Segoe UI Variable Text\", \"Segoe UI\", sans-serif";

std::string head(std::string_view style) {
    std::string out =
        "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" "
        "content=\"";
    out += kPagePolicy;
    out += "\"><style>";
    out += style;
    out += "</style></head>";
    return out;
}

std::string button_json(const std::optional<Button> &button) {
    if (!button)
        return "null";
    return "{\"text\":" + json_string(button->text) + ",\"enabled\":" + (button->enabled ? "true" : "false") +
           ",\"progress\":" + (button->progress ? "true" : "false") + "}";
}

} // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto cp = wemb_base::utf8::next(text, at);
        const char32_t c = cp.value;
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '<' || c < 0x20 || c == 0x2028 || c == 0x2029) {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(c >> shift) & 0xF];
        } else if (cp.valid) {
            out.append(text.substr(at, cp.size));
        } else {
            wemb_base::utf8::append(out, wemb_base::utf8::kReplacement);
        }
        at += cp.size;
    }
    out += '"';
    return out;
}

std::string footer_page(const Colours &c) {
    std::string style = "html,body{margin:0;height:100%;background:" + c.background + ";font:600 15px " +
                        std::string(kFamilies) +
                        ";overflow:hidden;user-select:none}"
                        "#bar{display:flex;flex-direction:row;gap:10px;padding:10px 16px;height:48px}"
                        "button{flex:1;border:none;border-radius:12px;font:inherit;cursor:pointer}"
                        "#more{flex:0 0 48px;background:" +
                        c.surface + ";color:" + c.surface_text +
                        ";font-size:20px;line-height:1}"
                        "button[hidden]{display:none}button:disabled{opacity:.5;cursor:default}"
                        "#main{background:" +
                        c.accent + ";color:" + c.accent_text + "}#secondary{background:" + c.surface +
                        ";color:" + c.surface_text + "}button:focus-visible{outline:2px solid " +
                        c.surface_text + ";outline-offset:2px}";
    return head(style) +
           "<body><div id=\"bar\"><button id=\"more\" aria-label=\"Ещё\" title=\"Ещё\">\u22EF</button>"
           "<button id=\"secondary\" hidden></button><button id=\"main\" hidden></button></div><script>"
           "for(const id of['main','secondary','more'])document.getElementById(id).addEventListener('click',"
           "()=>window.ipc.postMessage(id));"
           "document.addEventListener('contextmenu',e=>e.preventDefault());"
           "window.setButtons=function(buttons){for(const id of['main','secondary']){const b=document."
           "getElementById(id);const s=buttons[id];if(s===undefined||s===null){b.hidden=true;continue;}"
           "b.hidden=false;b.textContent=s.progress===true?'\u2026':s.text;b.disabled=s.enabled===false||"
           "s.progress===true;b.setAttribute('aria-busy',s.progress===true?'true':'false');}};"
           "</script></body></html>";
}

std::string popup_page(const Colours &c) {
    std::string style =
        "html,body{margin:0;height:100%;background:rgba(0,0,0,.45);font:15px " + std::string(kFamilies) +
        ";overflow:hidden;user-select:none}"
        "#box{position:absolute;left:50%;top:50%;transform:translate(-50%,-50%);"
        "width:min(340px,calc(100% - 48px));background:" +
        c.surface + ";color:" + c.text +
        ";border-radius:16px;padding:20px;box-sizing:border-box;"
        "box-shadow:0 12px 40px rgba(0,0,0,.35)}"
        "h1{font-size:17px;font-weight:600;margin:0 0 8px}"
        "p{margin:0 0 16px;white-space:pre-wrap;word-break:break-all;opacity:.85}"
        "#buttons{display:flex;flex-direction:column;gap:8px}"
        "button{min-height:44px;border:none;border-radius:12px;font:600 15px " +
        std::string(kFamilies) + ";cursor:pointer;background:rgba(127,127,127,.16);color:" + c.surface_text +
        "}button.destructive{color:#E5484D}*:focus-visible{outline:2px solid " + c.surface_text +
        ";outline-offset:2px}";
    return head(style) +
           "<body><div id=\"box\" role=\"alertdialog\" aria-modal=\"true\" aria-labelledby=\"title\" "
           "aria-describedby=\"message\"><h1 id=\"title\"></h1><p id=\"message\"></p><div "
           "id=\"buttons\"></div>"
           "</div><script>"
           "let cancel=-1;"
           "document.addEventListener('contextmenu',e=>e.preventDefault());"
           "document.addEventListener('keydown',e=>{if(e.key==='Escape'){e.preventDefault();"
           "window.ipc.postMessage('popup:'+cancel);}});"
           "window.showPopup=function(p){document.getElementById('title').textContent=p.title;"
           "document.getElementById('message').textContent=p.message;const list=document.getElementById("
           "'buttons');list.replaceChildren();cancel=-1;p.buttons.forEach((b,i)=>{const e=document."
           "createElement('button');e.textContent=b.text;if(b.kind==='destructive')e.className='destructive';"
           "if(b.kind==='cancel')cancel=i;e.addEventListener('click',()=>window.ipc.postMessage('popup:'+i));"
           "list.appendChild(e);});const first=list.querySelector('button');if(first)first.focus();};"
           "</script></body></html>";
}

std::string script_for(const std::optional<Button> &main, const std::optional<Button> &secondary) {
    return "window.setButtons({\"main\":" + button_json(main) + ",\"secondary\":" + button_json(secondary) +
           "});";
}

std::string popup_script(const Popup &popup) {
    std::string out = "window.showPopup({\"title\":" + json_string(popup.title) +
                      ",\"message\":" + json_string(popup.message) + ",\"buttons\":[";
    for (std::size_t i = 0; i < popup.buttons.size(); ++i) {
        if (i > 0)
            out += ',';
        out += "{\"text\":" + json_string(popup.buttons[i].text) +
               ",\"kind\":" + json_string(popup.buttons[i].kind) + "}";
    }
    out += "]});";
    return out;
}

Rect bounds(double x, double y, double width, double height) {
    return Rect{x, y, width, height < 0 ? 0 : height};
}

Layout lay_out(double w, double h) {
    return Layout{bounds(0, 0, w, h - kFooterHeight), bounds(0, h - kFooterHeight, w, kFooterHeight),
                  bounds(0, 0, w, h)};
}

std::optional<std::optional<std::uint64_t>> popup_answer(std::string_view text) {
    constexpr std::string_view kPrefix = "popup:";
    if (!text.starts_with(kPrefix))
        return std::nullopt;
    auto rest = text.substr(kPrefix.size());
    if (rest.starts_with('+'))
        rest.remove_prefix(1);
    if (rest.empty())
        return std::optional<std::uint64_t>{};
    std::uint64_t value = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9')
            return std::optional<std::uint64_t>{};
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::optional<std::uint64_t>{};
        value = value * 10 + digit;
    }
    return std::optional<std::uint64_t>{value};
}

} // namespace wemb_apps_sandbox::window
