// Where the secure (https) form of this page is. The PC serves https and wss on the same port
// as http, with a certificate from its own local certificate authority (CA), which the phone
// can download with the connection key and trust once.
import { pageKey } from './messages.js';

// Where the PC says which https URL serves this page, asked with the page's key: the same
// choice as for its own QR code, made for the host this page was opened at (the host itself
// when the PC's certificate holds it, else the PC's .local name, else none). The answer is
// JSON, `{ "url": "https://HOST:PORT/web?key=KEY" }` or `{ "url": null }`; 404 while the PC
// serves no https. Null when the URL has no key.
export function secureUrlRequest(search) {
  const key = pageKey(search);
  return key === null ? null : `/secure_url?key=${encodeURIComponent(key)}`;
}

// What a page at `protocol` (secure or not, as the browser counts it) offers after that
// answer: `page`, the https URL to open, for a page that is not secure yet; `notHere` when
// there is none because the PC's certificate cannot vouch for the address.
export function secureOffer({ protocol, secure }, answer) {
  if (protocol !== 'http:' || secure) {
    return { page: null, notHere: false };
  }
  const url = typeof answer?.url === 'string' && answer.url.startsWith('https://')
    ? answer.url : null;
  return { page: url, notHere: url === null };
}

// The PC's CA certificate, asked for with the page's key; null when the URL has no key.
export function caCertificateUrl(search) {
  const key = pageKey(search);
  return key === null ? null : `/ca.crt?key=${encodeURIComponent(key)}`;
}
