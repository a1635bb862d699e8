// The calculator page: a form for the bond functions and one for the option functions,
// built from the library's own list of functions, recomputed on every keystroke, with
// the library's German warnings in a banner and two charts on <canvas>. Plain modules,
// no framework: any static server that serves this folder will do.

// Units beside the fields, in the units the library takes them (the library's own
// one-line description of each parameter is the field's tooltip).
const UNITS = {
  kurs: 'per 100 nominal',
  kupon: 'per 100 nominal, a year',
  rueckzahlung: 'per 100 nominal',
  laufzeit: 'years',
  rendite: '% a year',
  steuersatz: '%',
  spot: 'price',
  strike: 'price',
  option_price: 'price',
  dividend: 'price, 0 for none',
  expiry: 'days (below 1: years)',
  dividend_time: 'days (below 1: years)',
  rate: '% a year (1 or less: fraction)',
  volatility: '% a year (1 or less: fraction)',
};

// The README's examples as the starting values.
const START = {
  kurs: '98.5', kupon: '7', laufzeit: '3.25', rueckzahlung: '100', rendite: '7', steuersatz: '30',
  spot: '100', strike: '100', expiry: '90', rate: '5', volatility: '20', option_price: '4.5',
  dividend: '0', dividend_time: '0',
};

const $ = (id) => document.getElementById(id);

// A double as the command-line host prints it (C's %.17g): 17 significant digits,
// trailing zeros dropped, so that the printed number reads back to the same bits. NaN
// and the infinities keep their JavaScript names.
export function format17(x) {
  if (Number.isNaN(x)) return 'NaN';
  if (!Number.isFinite(x)) return x > 0 ? 'Infinity' : '-Infinity';
  if (x === 0) return Object.is(x, -0) ? '-0' : '0';
  const exponent = Math.floor(Math.log10(Math.abs(x)));
  if (exponent < -4 || exponent >= 17) {
    let [mantissa, power] = x.toExponential(16).split('e');
    if (mantissa.includes('.')) mantissa = mantissa.replace(/0+$/, '').replace(/\.$/, '');
    const sign = power[0] === '-' ? '-' : '+';
    const digits = power.replace(/^[-+]/, '').padStart(2, '0');
    return `${mantissa}e${sign}${digits}`;
  }
  let text = x.toPrecision(17);
  if (text.includes('e')) return format17(Number(text)); // rounding crossed a power of ten
  if (text.includes('.')) text = text.replace(/0+$/, '').replace(/\.$/, '');
  return text;
}

// A field's text as a number: a decimal comma is taken as a point; empty or anything
// else is not a number.
function parse(text) {
  const t = text.trim().replace(',', '.');
  if (t === '' || !/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(t)) return null;
  return Number(t);
}

async function start() {
  let talpiren;
  try {
    talpiren = await import('./talpiren/talpiren.js');
  } catch (error) {
    $('loading').textContent = `The library could not be loaded: ${error.message}`;
    return;
  }
  const functions = [];
  for (let i = 0; talpiren.TALPIREN_FUNCTION(i) !== null; i++) functions.push(talpiren.TALPIREN_FUNCTION(i));
  $('version').textContent = `Version ${talpiren.TALPIREN_VERSION()}.`;

  // ---- Warnings: the library's text in a banner until dismissed ----------------------
  const warnings = [];
  talpiren.SET_WARNING_HANDLER((text, caption) => warnings.push({ text, caption }));
  function showWarnings(list) {
    if (list.length === 0) return;
    const last = list[list.length - 1];
    $('warning-caption').textContent = last.caption;
    $('warning-text').textContent = last.text;
    $('warning').hidden = false;
  }
  $('warning-dismiss').addEventListener('click', () => {
    $('warning').hidden = true;
  });
  // The charts evaluate many points; their warnings are not the user's.
  function quietly(compute) {
    const previous = talpiren.SET_WARNING_HANDLER(() => {});
    try {
      return compute();
    } finally {
      talpiren.SET_WARNING_HANDLER(previous);
    }
  }

  // ---- One form per family ----------------------------------------------------------
  function form(prefix, members, initial, onResult) {
    const select = $(`${prefix}-function`);
    const fields = $(`${prefix}-fields`);
    const inputs = new Map();
    for (const f of members) select.add(new Option(f.name, f.name));
    select.value = initial;
    for (const f of members) {
      f.parameters.forEach((p, i) => {
        if (inputs.has(p)) return;
        const row = document.createElement('label');
        row.className = 'field';
        row.dataset.parameter = p;
        const name = document.createElement('span');
        name.textContent = p;
        const input = document.createElement('input');
        input.type = 'text';
        input.inputMode = 'decimal';
        input.id = `${prefix}-${p}`;
        input.name = p;
        input.value = START[p] ?? '';
        input.title = f.parameter_descriptions[i];
        const unit = document.createElement('span');
        unit.className = 'unit';
        unit.textContent = UNITS[p] ?? f.parameter_descriptions[i];
        row.append(name, input, unit);
        fields.append(row);
        inputs.set(p, input);
      });
    }
    const result = $(`${prefix}-result`);
    function update() {
      const f = members.find((m) => m.name === select.value);
      for (const [p, input] of inputs) input.closest('.field').hidden = !f.parameters.includes(p);
      $(`${prefix}-what`).textContent = f.description;
      const values = {};
      let missing = null;
      for (const p of f.parameters) {
        const input = inputs.get(p);
        values[p] = parse(input.value);
        input.classList.toggle('bad', values[p] === null);
        if (values[p] === null && missing === null) missing = p;
      }
      if (missing !== null) {
        result.textContent = `enter a number for ${missing}`;
        result.dataset.value = '';
        onResult(null, values);
        return;
      }
      warnings.length = 0;
      const value = talpiren[f.name](...f.parameters.map((p) => values[p]));
      result.textContent = format17(value);
      result.dataset.value = String(value);
      showWarnings(warnings);
      onResult(value, values);
    }
    select.addEventListener('change', update);
    fields.addEventListener('input', update);
    // Every field's number, shown or not (the chart takes coupon, life and redemption
    // from them when the function takes fewer).
    const inputValues = () => Object.fromEntries([...inputs].map(([p, input]) => [p, parse(input.value)]));
    return { update, inputs, inputValues };
  }

  const bondFunctions = functions.filter((f) => f.parameters.includes('laufzeit'));
  const optionFunctions = functions.filter((f) => f.parameters.includes('spot'));
  // The dot on the bond chart: the yield entered, or the yield a price gives.
  const bond = form('bond', bondFunctions, 'AIBD_RENDITE', (value, values) => {
    const name = $('bond-function').value;
    let dot = null;
    if (typeof values.rendite === 'number') dot = { rendite: values.rendite, kurs: null };
    else if (/_RENDITE$/.test(name) && Number.isFinite(value)) dot = { rendite: value, kurs: values.kurs };
    drawBond({ ...bond.inputValues(), ...values }, dot, name.startsWith('MOOS_') ? 'MOOS' : 'AIBD');
  });
  const option = form('option', optionFunctions, 'CALLVALUE', (value, values) => drawOption({ ...option.inputValues(), ...values }));

  // The remaining life from two dates, where the library has LAUFZEIT (settlement and
  // maturity as spreadsheet serial day numbers: days since 30 December 1899).
  const laufzeitFromDates = functions.find((f) => f.name === 'LAUFZEIT' && f.arity === 2);
  if (laufzeitFromDates) {
    $('bond-dates').hidden = false;
    const serial = (input) => {
      const [y, m, d] = input.value.split('-').map(Number);
      return (Date.UTC(y, m - 1, d) - Date.UTC(1899, 11, 30)) / 86400000;
    };
    const fromDates = () => {
      if (!$('bond-settlement').value || !$('bond-maturity').value) return;
      const life = talpiren.LAUFZEIT(serial($('bond-settlement')), serial($('bond-maturity')));
      bond.inputs.get('laufzeit').value = Number.isNaN(life) ? '' : String(life);
      bond.update();
    };
    $('bond-settlement').addEventListener('input', fromDates);
    $('bond-maturity').addEventListener('input', fromDates);
  }

  // ---- Charts -----------------------------------------------------------------------
  function drawBond(values, dot, convention) {
    const { kupon, laufzeit, rueckzahlung } = values;
    const canvas = $('bond-chart');
    if ([kupon, laufzeit, rueckzahlung].some((v) => v === null || v === undefined)) return clear(canvas);
    const current = dot === null ? null : dot.rendite;
    const top = Math.max(12, Math.ceil((current ?? 0) * 1.5));
    const yields = Float64Array.from({ length: 121 }, (_, i) => 0.1 + ((top - 0.1) * i) / 120);
    const [aibd, moos] = quietly(() => [
      talpiren.AIBD_KURS_array(yields, kupon, laufzeit, rueckzahlung),
      talpiren.MOOS_KURS_array(yields, kupon, laufzeit, rueckzahlung),
    ]);
    const marks = [];
    if (current !== null) {
      const price = dot.kurs ?? quietly(() => talpiren[`${convention}_KURS`](current, kupon, laufzeit, rueckzahlung));
      marks.push({ x: current, y: price });
    }
    plot(canvas, yields, [
      { ys: aibd, colour: '#1f5fbf', label: 'AIBD' },
      { ys: moos, colour: '#d9822b', label: 'MOOS', dash: [5, 4] },
    ], { xLabel: 'yield, %', yLabel: 'clean price', marks });
  }

  function drawOption(values) {
    const { strike, expiry, rate, volatility, dividend, dividend_time } = values;
    const canvas = $('option-chart');
    if ([strike, expiry, rate, dividend, dividend_time].some((v) => v === null || v === undefined) || !(strike > 0)) {
      return clear(canvas);
    }
    // The implied-volatility functions take a price where the others take a volatility.
    const vol = typeof volatility === 'number' ? volatility : 20;
    const spots = Float64Array.from({ length: 121 }, (_, i) => strike * (0.5 + i / 120));
    const [calls, puts] = quietly(() => [
      talpiren.CALLVALUE_array(spots, strike, expiry, rate, vol, dividend, dividend_time),
      talpiren.PUTVALUE_array(spots, strike, expiry, rate, vol, dividend, dividend_time),
    ]);
    plot(canvas, spots, [
      { ys: calls, colour: '#1f5fbf', label: 'call' },
      { ys: puts, colour: '#b8323a', label: 'put', dash: [5, 4] },
    ], { xLabel: 'spot', yLabel: 'value', vertical: strike });
  }

  function clear(canvas) {
    const context = canvas.getContext('2d');
    context.clearRect(0, 0, canvas.width, canvas.height);
    canvas.dataset.drawn = '0';
  }

  function niceTicks(low, high) {
    const span = high - low || 1;
    const step0 = 10 ** Math.floor(Math.log10(span / 5));
    const step = [1, 2, 5, 10].map((m) => m * step0).find((s) => span / s <= 6);
    const ticks = [];
    for (let t = Math.ceil(low / step) * step; t <= high + step * 1e-9; t += step) ticks.push(+t.toPrecision(12));
    return ticks;
  }

  function plot(canvas, xs, series, { xLabel, yLabel, marks = [], vertical }) {
    const ratio = window.devicePixelRatio || 1;
    const cssWidth = 480;
    const cssHeight = 260;
    canvas.width = cssWidth * ratio;
    canvas.height = cssHeight * ratio;
    const c = canvas.getContext('2d');
    c.setTransform(ratio, 0, 0, ratio, 0, 0);
    c.clearRect(0, 0, cssWidth, cssHeight);
    const finite = series.flatMap((s) => Array.from(s.ys).filter(Number.isFinite));
    if (finite.length === 0) {
      canvas.dataset.drawn = '0';
      return;
    }
    const left = 52, right = 12, topMargin = 26, bottom = 36;
    const x0 = xs[0], x1 = xs[xs.length - 1];
    let y0 = Math.min(...finite), y1 = Math.max(...finite);
    if (y1 - y0 < 1e-9) { y0 -= 1; y1 += 1; }
    const px = (x) => left + ((x - x0) / (x1 - x0)) * (cssWidth - left - right);
    const py = (y) => cssHeight - bottom - ((y - y0) / (y1 - y0)) * (cssHeight - topMargin - bottom);
    c.font = '11px system-ui, sans-serif';
    c.strokeStyle = '#dde2e8';
    c.fillStyle = '#4a5461';
    c.lineWidth = 1;
    for (const t of niceTicks(y0, y1)) {
      c.beginPath(); c.moveTo(left, py(t)); c.lineTo(cssWidth - right, py(t)); c.stroke();
      c.textAlign = 'right'; c.fillText(String(t), left - 4, py(t) + 4);
    }
    for (const t of niceTicks(x0, x1)) {
      c.beginPath(); c.moveTo(px(t), topMargin); c.lineTo(px(t), cssHeight - bottom); c.stroke();
      c.textAlign = 'center'; c.fillText(String(t), px(t), cssHeight - bottom + 14);
    }
    c.fillText(xLabel, left + (cssWidth - left - right) / 2, cssHeight - 6);
    c.save(); c.translate(12, topMargin + (cssHeight - topMargin - bottom) / 2); c.rotate(-Math.PI / 2);
    c.fillText(yLabel, 0, 0); c.restore();
    if (vertical !== undefined) {
      c.strokeStyle = '#9aa3ad'; c.setLineDash([2, 3]);
      c.beginPath(); c.moveTo(px(vertical), topMargin); c.lineTo(px(vertical), cssHeight - bottom); c.stroke();
      c.setLineDash([]);
    }
    let legendX = left + 8;
    for (const s of series) {
      c.strokeStyle = s.colour; c.lineWidth = 2; c.setLineDash(s.dash ?? []);
      c.beginPath();
      let pen = false;
      s.ys.forEach((y, i) => {
        if (!Number.isFinite(y)) { pen = false; return; }
        if (pen) c.lineTo(px(xs[i]), py(y)); else c.moveTo(px(xs[i]), py(y));
        pen = true;
      });
      c.stroke();
      c.setLineDash([]);
      c.fillStyle = s.colour; c.textAlign = 'left';
      c.fillRect(legendX, 8, 14, 3); c.fillText(s.label, legendX + 18, 13);
      legendX += 70;
    }
    for (const m of marks) {
      if (!Number.isFinite(m.y)) continue;
      c.fillStyle = '#1d232b';
      c.beginPath(); c.arc(px(m.x), py(m.y), 4, 0, 2 * Math.PI); c.fill();
    }
    canvas.dataset.drawn = '1';
  }

  $('loading').hidden = true;
  document.querySelector('main').hidden = false;
  bond.update();
  option.update();
  document.body.dataset.ready = '1';
}

if (typeof document !== 'undefined') start();
