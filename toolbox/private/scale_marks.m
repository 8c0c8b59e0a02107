function scale_marks(handle, font, line, marker)
% Multiplies the font sizes of everything in the figure HANDLE by FONT,
% its line widths by LINE and its marker sizes by MARKER. The sizes are
% read first: setting an axes' font size resets its title and labels.
texts = findall(handle, 'type', 'text');
text_sizes = get(texts, 'fontsize');
axes_handles = findall(handle, 'type', 'axes');
axes_sizes = get(axes_handles, 'fontsize');
lined = findall(handle, '-property', 'linewidth');
widths = get(lined, 'linewidth');
marked = findall(handle, '-property', 'markersize');
sizes = get(marked, 'markersize');
set_each(axes_handles, 'fontsize', font, axes_sizes);
set_each(texts, 'fontsize', font, text_sizes);
set_each(lined, 'linewidth', line, widths);
set_each(marked, 'markersize', marker, sizes);
end

function set_each(handles, name, factor, values)
if ~iscell(values)
    values = num2cell(values);
end
for i = 1:numel(handles)
    set(handles(i), name, factor * values{i});
end
end
